// The strict JSON reader: any text is read or refused without a crash, skipping agrees with
// reading, and what it reads comes back unchanged from its own pretty form.

#include "base/json_reader.hpp"
#include "fuzz_input.hpp"

namespace {

constexpr int kLevels = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto text = fuzz::as_text(data, size);

  auto value = json::parse(text, kLevels);
  json::Cursor skipper(text);
  const bool skipped = skipper.skip_value().has_value() && skipper.finish().has_value();
  if (value) {
    fuzz::require(skipped, "a value the reader reads whole can also be skipped");
    const std::string pretty = json::write_pretty(*value);
    auto again = json::parse(pretty, kLevels);
    fuzz::require(again.has_value(), "the pretty form reads back");
    fuzz::require(*again == *value, "the pretty form reads back as the same value");
  }
  json::to_valid_utf8(text);
  fuzz::require(json::is_valid_utf8(json::to_valid_utf8(text)), "to_valid_utf8 gives valid UTF-8");
  return 0;
}
