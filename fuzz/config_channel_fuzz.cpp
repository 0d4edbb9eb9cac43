// The user's config.json, which picks the release channel: any file is read without a crash,
// and a JSON pointer into it names the value nlohmann's own pointer names wherever that one reads it.
//
// Input: a JSON pointer, a line feed, then the file.

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "fuzz_input.hpp"
#include "update/channel.hpp"

namespace {

// One file for the whole run, rewritten for every input.
const std::filesystem::path& config_file() {
  static const corvantel::TemporaryFolder folder("corvantel-config-fuzz");
  if (folder.path().empty()) std::abort();
  static const std::filesystem::path path = folder.path() / "config.json";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  std::ofstream(config_file(), std::ios::binary | std::ios::trunc).write(in[1].data(), std::streamsize(in[1].size()));
  update::read_beta_channel(config_file());

  const auto document = nlohmann::json::parse(in[1], nullptr, false);
  if (document.is_discarded()) return 0;

  const nlohmann::json* found = update::resolve_json_pointer(document, in[0]);
  try {
    const nlohmann::json::json_pointer pointer{std::string(in[0])};
    if (document.contains(pointer)) {
      fuzz::require(found != nullptr && *found == document.at(pointer), "the pointer names nlohmann's value");
    } else {
      fuzz::require(found == nullptr, "the pointer names nothing where nlohmann's names nothing");
    }
  } catch (const nlohmann::json::exception&) {
    // nlohmann refuses some pointers the standard reads ("~" before another character).
  }
  return 0;
}
