#pragma once
// The live permission table the IPC bridge consults for every page call: the compiled grants of
// the shell's own pages plus the capabilities added at run time for host pages. One lock guards
// the table, so a check sees either none or all of one capability's grants.

#include <memory>
#include <mutex>
#include <string_view>

#include "base/result.hpp"
#include "context/capabilities.hpp"
#include "context/permissions.hpp"

namespace corvantel::context {

class PermissionAuthority {
 public:
  PermissionAuthority(std::shared_ptr<const ManifestMap> manifests, ResolvedGrants grants);

  // Adds a capability document given as text (JSON, else TOML). The error names what is wrong;
  // on error nothing is added.
  Result<void> add_capability_document(std::string_view text);

  // Admits a call or answers "Command {key} not allowed by ACL".
  Result<void> check_call(std::string_view key, std::string_view page_address, std::string_view window_label,
                          std::string_view webview_label) const;

  // The grants that admit the call, for commands that read their scope values.
  Result<std::vector<AllowedCommand>> admitted_grants(std::string_view key, std::string_view page_address,
                                                      std::string_view window_label,
                                                      std::string_view webview_label) const;

  ResolvedGrants snapshot() const;

 private:
  std::shared_ptr<const ManifestMap> manifests_;  // read-only after start-up
  mutable std::mutex mutex_;
  ResolvedGrants grants_;  // guarded by mutex_
};

// The authority the shell starts with: every manifest and the status page's grants.
std::unique_ptr<PermissionAuthority> make_permission_authority();

}  // namespace corvantel::context
