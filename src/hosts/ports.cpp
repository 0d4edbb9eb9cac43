#include "base/file_io.hpp"
#include "hosts/ports.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "base/unicode_text.hpp"
#include "hosts/folder_path.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::hosts {
namespace {

constexpr int kListenBacklog = 128;
constexpr int kFreshPortTries = 16;

// Sorted, for binary search.
constexpr std::uint16_t kRefusedPorts[] = {
    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,   53,
    69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,  123,
    135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
    540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
    4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// A listening socket on 127.0.0.1 at `port` (0: the system picks), as a normal server opens it.
platform::UniqueFd listen_on_loopback(std::uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  if (::listen(fd.get(), kListenBacklog) != 0) return {};
  return fd;
}

std::optional<std::uint16_t> local_port(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return std::nullopt;
}

// The file's text: empty when it is missing or not UTF-8 (the next write replaces it, as the
// format says); none when it is there but cannot be read (a FIFO, a device, an oversized file),
// which the shell then never writes over.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto text = read_file_if_present(path);
  if (!text) return std::nullopt;
  if (!*text || !is_valid_utf8(**text)) return std::string();
  return std::move(**text);
}

// Replaced through a temporary file in the same folder, so a crash never leaves half a file.
void write_whole(const std::filesystem::path& path, const std::string& content) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  [[maybe_unused]] auto replaced = replace_file(path, content);
}

std::optional<std::uint16_t> fresh_port(const std::vector<PortEntry>& entries) {
  for (int attempt = 0; attempt < kFreshPortTries; ++attempt) {
    auto socket = listen_on_loopback(0);
    if (!socket) return std::nullopt;
    auto port = local_port(socket.get());
    if (!port) return std::nullopt;
    socket.reset();
    bool used = std::any_of(entries.begin(), entries.end(), [&](const PortEntry& e) { return e.port == *port; });
    if (!used && !is_refused_by_web_engine(*port)) return port;
  }
  return std::nullopt;
}

}  // namespace

bool is_refused_by_web_engine(std::uint16_t port) {
  return std::binary_search(std::begin(kRefusedPorts), std::end(kRefusedPorts), port);
}

std::vector<PortEntry> parse_ports_file(std::string_view text) {
  std::vector<PortEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(start);  // a last line without "\n" keeps a final "\r"
      start = text.size();
    } else {
      line = text.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      start = end + 1;
    }
    auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    if (auto port = parse_port(line.substr(0, tab))) entries.push_back({*port, std::string(line.substr(tab + 1))});
  }
  return entries;
}

bool fits_ports_file(std::string_view folder) { return folder.find_first_of("\r\n") == std::string_view::npos; }

std::string format_ports_file(const std::vector<PortEntry>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    if (!fits_ports_file(entry.folder)) continue;
    if (!text.empty()) text += '\n';
    text += std::to_string(entry.port) + '\t' + entry.folder;
  }
  return text;
}

std::optional<std::uint16_t> choose_port(const std::optional<std::filesystem::path>& ports_file,
                                         const std::filesystem::path& folder) {
  if (!ports_file) return std::nullopt;
  const auto text = read_text(*ports_file);
  auto entries = parse_ports_file(text.value_or(""));
  auto write = [&](const std::vector<PortEntry>& list) {
    if (text) write_whole(*ports_file, format_ports_file(list));
  };
  auto mine = [&](const PortEntry& e) { return same_folder(std::filesystem::path(e.folder), folder); };

  auto recorded = std::find_if(entries.begin(), entries.end(), mine);
  if (recorded != entries.end() && !is_refused_by_web_engine(recorded->port) && listen_on_loopback(recorded->port)) {
    write(entries);
    return recorded->port;
  }

  auto port = fresh_port(entries);
  if (!port) return std::nullopt;
  // A line break in the folder would split its line and corrupt the file for every folder; such
  // a folder gets its port for this run only.
  const std::string folder_text = lossy_utf8(folder.native());
  if (!fits_ports_file(folder_text)) return port;
  std::erase_if(entries, mine);
  entries.push_back({*port, folder_text});
  write(entries);
  return port;
}

}  // namespace corvantel::hosts
