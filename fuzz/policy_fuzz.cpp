// The administrator's policy file: any text is read or refused without a crash.

#include "core/policy.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto policy = corvantel::parse_policy_text(corvantel::fuzz::as_text(data, size));
  if (!policy) corvantel::fuzz::require(policy.error().starts_with("is ") || policy.error().starts_with("cannot "),
                                        "a refusal reads as the end of the policy's stderr line");
  return 0;
}
