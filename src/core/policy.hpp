#pragma once
// The administrator's policy file, which can switch self-update off for every user of the machine.
// It is honoured only when nobody but root could have written it: the file and every folder above
// it owned by root and not writable by group or others.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel {

inline constexpr const char* kPolicyPath = "/etc/corvantel/policy.json";

struct Policy {
  enum class Form { None, Error, Object };
  Form form = Form::None;
  std::string message;                    // Error: the stderr line, without its line feed
  std::optional<bool> check_for_updates;  // Object: "checkForUpdates" when it is a JSON boolean
};

// Reads the policy at `path` (the fixed path in the product; another path in tests). Prints
// nothing; an Error carries the line that names `path` as given, not its resolved form.
Policy read_policy(const std::filesystem::path& path);

// The text of a policy file: "checkForUpdates" when it is a JSON boolean (the last one counts),
// none when it is missing or of another type; the error ends the stderr line after the path.
Result<std::optional<bool>> parse_policy_text(std::string_view text);

// Reads the policy at the fixed path and prints its error line, if any, to stderr.
Policy load_policy();

bool policy_allows_updates(const Policy& policy);

}  // namespace corvantel
