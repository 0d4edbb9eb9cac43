// ".window-state.json": any text is read without a crash, and states the shell writes read back
// as the same states.

#include "fuzz_input.hpp"
#include "platform/window_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto states = platform::parse_window_states(std::string(fuzz::as_text(data, size)));
  for (const auto& [label, geometry] : states) {
    fuzz::require(!platform::is_window_state_excluded(label), "an excluded window is never restored");
  }
  fuzz::require(platform::parse_window_states(platform::serialize_window_states(states)) == states,
                "written states read back unchanged");
  return 0;
}
