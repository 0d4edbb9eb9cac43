// Notice records, as a service prints them after "Notice: " and as --notice takes them: any text
// is read or refused without a crash.

#include "fuzz_input.hpp"
#include "hosts/notices.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto text = fuzz::as_text(data, size);
  hosts::read_notice(text);
  hosts::read_alone_notice(text);
  hosts::read_take_back(text);
  return 0;
}
