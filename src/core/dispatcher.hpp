#pragma once
// The road of a page call after the bridge's permission check: the "browser-" gate, the match on
// the 42 command names, argument reading, the caller check, the body, and the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "core/command_services.hpp"

namespace corvantel::core {

inline constexpr const char* kNotForSites = "Not for sites";
inline constexpr const char* kNotAllowedHere = "not allowed here";
// The calling webview went away between its caller check and the reading of its address.
inline constexpr const char* kNoCallerAddress = "the calling page has no address";

// Refuses every call from a "browser-…" webview with "Not for sites" (handled); hands any other
// to dispatch_command. Returns whether the call was handled.
bool invoke_gate(Invocation& invocation, CommandServices& services);

// True for each of the 42 names (the call is then answered, now or by its task); false for any
// other name, with the invocation left unanswered.
bool dispatch_command(Invocation& invocation, CommandServices& services);

// Scheme, host and port as written equal those of the status page, and no user name or password.
bool is_status_page(const std::string& url);

Result<void> check_page_origin(const std::string& label, CommandServices& services);
Result<void> check_status_page_origin(const std::string& label, CommandServices& services);

// The error value a page receives: the text as a JSON string.
nlohmann::json command_error_value(const std::string& error);

// The 42 command names, in the order the dispatcher tests them.
const std::vector<std::string_view>& command_names();

// --- argument reading: "invalid args `{key}` for command `{name}`: {reason}" ---
std::string invalid_args(std::string_view key, std::string_view name, std::string_view reason);
// How a reason names a JSON value it did not want: "string \"a\"", "integer `3`", "map", …
std::string found_description(const nlohmann::json& value);
// The value under `key`: the missing-key and raw-bytes errors, else the value (which is never null).
Result<const nlohmann::json*> read_required_arg(const Invocation& invocation, std::string_view key);
Result<std::uint32_t> read_u32_arg(const Invocation& invocation, std::string_view key);
// Absent or null reads as none.
Result<std::optional<bool>> read_optional_bool_arg(const Invocation& invocation, std::string_view key);
Result<std::string> read_string_arg(const Invocation& invocation, std::string_view key);
Result<bool> read_bool_arg(const Invocation& invocation, std::string_view key);
Result<double> read_number_arg(const Invocation& invocation, std::string_view key);
// Any JSON value; none when the key is absent or null.
Result<std::optional<nlohmann::json>> read_optional_value_arg(const Invocation& invocation, std::string_view key);
Result<MenuKeys> read_menu_keys_arg(const Invocation& invocation, std::string_view key);

}  // namespace corvantel::core
