#include "desktop/permissions.hpp"

#include <array>

namespace corvantel::desktop {
namespace {

constexpr std::array<std::string_view, 6> kPermissionNames = {
    "accessibility", "screen-recording", "full-disk-access", "contacts", "calendars", "automation"};

constexpr std::string_view kNoPermission = "No permission ";

// What the desktop says about every permission. There is no such query on this desktop, so the
// list is always empty; the state is only looked up.
nlohmann::ordered_json permission_answers(const Permissions&) { return nlohmann::ordered_json::array(); }

}  // namespace

std::optional<PermissionId> permission_id(std::string_view name) {
  for (std::size_t i = 0; i < kPermissionNames.size(); ++i) {
    if (kPermissionNames[i] == name) return static_cast<PermissionId>(i);
  }
  return std::nullopt;
}

std::string_view permission_name(PermissionId id) { return kPermissionNames.at(static_cast<std::size_t>(id)); }

nlohmann::ordered_json write_permission_record(const PermissionRecord& record) {
  nlohmann::ordered_json out;
  out["id"] = std::string(permission_name(record.id));
  out["status"] = record.status == 0 ? "granted" : record.status == 1 ? "not-asked" : "denied";
  return out;
}

Result<nlohmann::ordered_json> permissions_ask(const Permissions& permissions, const std::string& id) {
  if (!permission_id(id)) return fail(std::string(kNoPermission) + id);
  return permission_answers(permissions);
}

Result<nlohmann::ordered_json> permissions_list(const Permissions& permissions) {
  return permission_answers(permissions);
}

}  // namespace corvantel::desktop
