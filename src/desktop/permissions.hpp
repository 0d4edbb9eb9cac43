#pragma once
// The operating system's privacy permissions that the app page's first run reads and asks for.
// This desktop has none of them to read or request, so both commands answer an empty list, from
// which the page learns that there is nothing to show or ask.

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvantel::desktop {

enum class PermissionId : std::uint8_t { Accessibility, ScreenRecording, FullDiskAccess, Contacts, Calendars, Automation };

// Exact, case-sensitive: "accessibility", "screen-recording", "full-disk-access", "contacts",
// "calendars", "automation".
std::optional<PermissionId> permission_id(std::string_view name);
std::string_view permission_name(PermissionId id);

struct PermissionRecord {
  PermissionId id;
  std::uint8_t status;  // 0 granted, 1 not asked, anything else denied
};

// {"id": name, "status": "granted" | "not-asked" | "denied"}, keys in that order.
nlohmann::ordered_json write_permission_record(const PermissionRecord& record);

// The state the commands look up. Its table stays empty on this desktop.
struct Permissions {
  std::mutex lock;
  std::vector<PermissionRecord> records;
};

// Task commands (arguments read and the caller checked before): an unknown name is answered
// "No permission " and the name as the page sent it.
Result<nlohmann::ordered_json> permissions_ask(const Permissions& permissions, const std::string& id);
Result<nlohmann::ordered_json> permissions_list(const Permissions& permissions);

}  // namespace corvantel::desktop
