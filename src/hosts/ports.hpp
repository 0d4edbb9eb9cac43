#pragma once
// The "ports" file: the TCP port each folder's own service was last given, so a folder keeps its
// address across runs while that port is free.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel::hosts {

inline constexpr const char* kPortsFileName = "ports";

struct PortEntry {
  std::uint16_t port = 0;  // never 0
  std::string folder;
  bool operator==(const PortEntry&) const = default;
};

// One entry per line: decimal port (optional "+", 1..65535), a tab, the folder (everything after
// the first tab). Lines that do not read are skipped.
std::vector<PortEntry> parse_ports_file(std::string_view text);

// A line break in a folder would split its line and corrupt the file for every folder, and a
// carriage return would be read back as part of the line end: such a folder gets its port for
// the run only, and an entry for it (written by hand) is left out when the file is rewritten.
bool fits_ports_file(std::string_view folder);
std::string format_ports_file(const std::vector<PortEntry>& entries);

// Ports that the web engine refuses to load any page from (the "bad ports" of the Fetch standard,
// which WebKit blocks: a window pointed there stays blank without even a load error).
bool is_refused_by_web_engine(std::uint16_t port);

// The port for `folder`'s own service: its recorded port when that is free on 127.0.0.1 and the
// web engine loads from it, else a free port the system picks that no entry uses and the engine
// loads from; the file is rewritten with the choice. None when no such port can be had; file
// problems never stop the choice. A file that is there but cannot be read is not rewritten.
std::optional<std::uint16_t> choose_port(const std::optional<std::filesystem::path>& ports_file,
                                         const std::filesystem::path& folder);

}  // namespace corvantel::hosts
