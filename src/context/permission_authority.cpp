#include "context/permission_authority.hpp"

namespace corvantel::context {

PermissionAuthority::PermissionAuthority(std::shared_ptr<const ManifestMap> manifests, ResolvedGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

Result<void> PermissionAuthority::add_capability_document(std::string_view text) {
  // Parsing needs no lock; only resolving and appending must be atomic for checks.
  auto document = parse_capability_document(text);
  if (!document) return fail(document.error());
  std::lock_guard lock(mutex_);
  return add_capability(grants_, *document, *manifests_);
}

Result<void> PermissionAuthority::check_call(std::string_view key, std::string_view page_address,
                                             std::string_view window_label, std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  auto admitted = admit_call(grants_, key, page_address, window_label, webview_label);
  if (!admitted) return fail(admitted.error());
  return {};
}

Result<std::vector<AllowedCommand>> PermissionAuthority::admitted_grants(std::string_view key,
                                                                         std::string_view page_address,
                                                                         std::string_view window_label,
                                                                         std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  auto admitted = admit_call(grants_, key, page_address, window_label, webview_label);
  if (!admitted) return fail(admitted.error());
  // Copied under the lock: a capability added later may move the table's entries.
  std::vector<AllowedCommand> copies;
  for (const auto* grant : *admitted) copies.push_back(*grant);
  return copies;
}

ResolvedGrants PermissionAuthority::snapshot() const {
  std::lock_guard lock(mutex_);
  return grants_;
}

std::unique_ptr<PermissionAuthority> make_permission_authority() {
  auto manifests = std::make_shared<const ManifestMap>(build_permission_manifests());
  auto grants = status_page_grants(*manifests);
  return std::make_unique<PermissionAuthority>(std::move(manifests), std::move(grants));
}

}  // namespace corvantel::context
