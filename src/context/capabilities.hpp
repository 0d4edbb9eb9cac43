#pragma once
// Capabilities and the resolved grants they turn into: which page may call which command, in
// which windows and webviews. Pure data and rules; the lock that guards a live table is in
// permission_authority.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "context/label_glob.hpp"
#include "context/permissions.hpp"
#include "context/url_pattern.hpp"

namespace corvantel::context {

// Local: the shell's own pages. Remote: pages whose address matches the pattern.
struct GrantContext {
  std::optional<UrlPattern> remote;

  bool is_local() const { return !remote.has_value(); }
};

struct AllowedCommand {
  GrantContext context;
  std::vector<LabelGlob> windows;   // matched against the label of the window holding the webview
  std::vector<LabelGlob> webviews;  // matched against the calling webview's own label
  std::optional<std::uint64_t> scope_id;
};

struct ScopeValues {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
};

using GrantTable = std::map<std::string, std::vector<AllowedCommand>, std::less<>>;

struct ResolvedGrants {
  GrantTable allowed;  // by page key, compared byte for byte
  GrantTable denied;   // a fitting grant here refuses the call
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues> global_scopes;  // by manifest key
  // The app's own manifest is carried, so its commands need grants like every other command.
  // Clear, local pages could call app commands without one; the shell always sets it.
  bool app_manifest = true;
  std::uint64_t next_scope_id = 1;
};

// A capability as documents give it. Members the shell does not use (such as "$schema") are
// ignored.
struct CapabilityDocument {
  std::string identifier;
  std::string description;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;  // references, in order
};

// Reads a document as JSON and, when that fails, as TOML.
Result<CapabilityDocument> parse_capability_document(std::string_view text);

// Resolves every reference of the document and appends the grants. On any failure nothing is
// appended and the error names the capability.
Result<void> add_capability(ResolvedGrants& grants, const CapabilityDocument& document, const ManifestMap& manifests);

// The table compiled for the shell's own pages (the status page): every command of the built-in
// default sets, window dragging, and the status page's six app commands, in every window.
ResolvedGrants status_page_grants(const ManifestMap& manifests);

// The window shell's permission check. Answers the grants that admit the call (pointing into
// `grants`, valid while it is unchanged), or the refusal text "Command {key} not allowed by ACL".
Result<std::vector<const AllowedCommand*>> admit_call(const ResolvedGrants& grants, std::string_view key,
                                                      std::string_view page_address, std::string_view window_label,
                                                      std::string_view webview_label);

// A page counts as local only on the shell's own scheme with host localhost (no port, no user
// info); every other address is remote.
bool is_local_page(std::string_view page_address);

std::string refusal_text(std::string_view key);

// Error texts of capability documents; each is followed by ": " and what it is about.
inline constexpr std::string_view kErrorDocumentUnreadable = "capability document is neither JSON nor TOML";
inline constexpr std::string_view kErrorDocumentNotObject = "capability document is not an object";
inline constexpr std::string_view kErrorDocumentMember = "capability document member is missing or of the wrong type";
inline constexpr std::string_view kErrorNoTarget = "capability names no window and no webview";
inline constexpr std::string_view kErrorNoPage = "capability is neither local nor for any remote address";
inline constexpr std::string_view kErrorCapability = "capability";

}  // namespace corvantel::context
