#include "core/second_instance.hpp"

#include <algorithm>
#include <span>

#include "platform/link_url.hpp"

namespace corvantel::core {

std::optional<std::string> sole_deep_link(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  if (schemes.empty() || args.size() != 2) return std::nullopt;
  const auto parts = platform::parse_link_url(args[1]);
  if (!parts) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), parts->scheme) == schemes.end()) return std::nullopt;
  // Handed on as a URL parser writes it: the scheme in lower case, so a link typed in capitals
  // reaches the link readers in the form they compare.
  return parts->scheme + args[1].substr(args[1].find(':'));
}

std::string new_url_payload(const std::string& url) {
  std::string out = "[\"";
  for (unsigned char c : url) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\"]";
  return out;
}

void on_second_instance(const std::vector<std::string>& args, const std::string& working_folder,
                        const SecondStartServices& services) {
  if (auto link = sole_deep_link(args, services.deep_link_schemes); link && services.deep_link) {
    services.deep_link(*link);
  }
  const std::span<const std::string> rest =
      args.empty() ? std::span<const std::string>() : std::span<const std::string>(args).subspan(1);
  const auto folders = services.folder_arguments ? services.folder_arguments(rest, working_folder)
                                                 : std::vector<std::string>();
  if (folders.empty()) {
    if (services.toggle_windows) services.toggle_windows();
    return;
  }
  if (!services.open_folder_path) return;
  for (const auto& folder : folders) services.open_folder_path(folder);
}

}  // namespace corvantel::core
