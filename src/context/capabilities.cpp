#include "context/capabilities.hpp"

#include <toml++/toml.h>

#include <sstream>

#include "base/fatal.hpp"
#include "platform/web_context.hpp"

#include "base/strings.hpp"

namespace corvantel::context {
namespace {


using nlohmann::json;

constexpr std::string_view kLocalHost = "localhost";
// Page keys of every manifest but the app's own begin with it.
constexpr std::string_view kPluginKeyPrefix = "plugin:";

// The shell's own pages may call the built-in default commands, drag and maximize their window
// from a drag region, and the status page's own commands. It is resolved at start-up so that the
// table always follows the manifests.
CapabilityDocument status_page_capability() {
  return {.identifier = "status-page",
          .description = "The shell's own status page, in every window.",
          .local = true,
          .remote_urls = {},
          .windows = {"*"},
          .webviews = {},
          .permissions = {"core:default", "core:window:allow-start-dragging",
                          "core:window:allow-internal-toggle-maximize", "allow-choose-folder", "allow-open-recent",
                          "allow-page-alive", "allow-page-state", "allow-restart-host", "allow-show-log"}};
}

// ---- Reading documents -------------------------------------------------------------------------

json toml_to_json(const toml::node& node) {
  if (const auto* table = node.as_table()) {
    json out = json::object();
    for (const auto& [key, value] : *table) out[std::string(key.str())] = toml_to_json(value);
    return out;
  }
  if (const auto* array = node.as_array()) {
    json out = json::array();
    for (const auto& value : *array) out.push_back(toml_to_json(value));
    return out;
  }
  if (const auto* text = node.as_string()) return text->get();
  if (const auto* number = node.as_integer()) return number->get();
  if (const auto* number = node.as_floating_point()) return number->get();
  if (const auto* flag = node.as_boolean()) return flag->get();
  // Dates and times have no JSON form; their TOML text stands in.
  std::ostringstream text;
  if (const auto* date = node.as_date()) text << date->get();
  if (const auto* time = node.as_time()) text << time->get();
  if (const auto* moment = node.as_date_time()) text << moment->get();
  return text.str();
}

Result<json> read_document(std::string_view text) {
  auto value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) return value;
  try {
    return toml_to_json(toml::parse(text));
  } catch (const toml::parse_error& error) {
    return fail(concat(kErrorDocumentUnreadable, ": ", error.description()));
  }
}

Result<void> read_text_list(const json& object, const char* name, std::vector<std::string>& out) {
  auto member = object.find(name);
  if (member == object.end()) return {};
  if (!member->is_array()) return fail(concat(kErrorDocumentMember, ": ", name));
  for (const auto& item : *member) {
    if (!item.is_string()) return fail(concat(kErrorDocumentMember, ": ", name));
    out.push_back(item.get<std::string>());
  }
  return {};
}

Result<CapabilityDocument> document_from_json(const json& value) {
  if (!value.is_object()) return fail(std::string(kErrorDocumentNotObject));
  CapabilityDocument document;

  auto identifier = value.find("identifier");
  if (identifier == value.end() || !identifier->is_string() || identifier->get<std::string>().empty())
    return fail(concat(kErrorDocumentMember, ": identifier"));
  document.identifier = identifier->get<std::string>();

  if (auto description = value.find("description"); description != value.end()) {
    if (!description->is_string()) return fail(concat(kErrorDocumentMember, ": description"));
    document.description = description->get<std::string>();
  }
  if (auto local = value.find("local"); local != value.end()) {
    if (!local->is_boolean()) return fail(concat(kErrorDocumentMember, ": local"));
    document.local = local->get<bool>();
  }
  if (auto remote = value.find("remote"); remote != value.end()) {
    if (!remote->is_object()) return fail(concat(kErrorDocumentMember, ": remote"));
    if (auto read = read_text_list(*remote, "urls", document.remote_urls); !read) return fail(read.error());
  }
  for (auto [name, list] : {std::pair{"windows", &document.windows}, std::pair{"webviews", &document.webviews}}) {
    if (auto read = read_text_list(value, name, *list); !read) return fail(read.error());
  }
  if (!value.contains("permissions")) return fail(concat(kErrorDocumentMember, ": permissions"));
  if (auto read = read_text_list(value, "permissions", document.permissions); !read) return fail(read.error());
  return document;
}

// ---- Resolving into grants ---------------------------------------------------------------------

// The grants of one document, built apart so that a failing document leaves the table untouched.
struct Staged {
  std::vector<std::pair<std::string, AllowedCommand>> allowed;
  std::vector<std::pair<std::string, AllowedCommand>> denied;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::vector<std::pair<std::string, ScopeValues>> global_scopes;
};

Result<std::vector<GrantContext>> contexts_of(const CapabilityDocument& document) {
  std::vector<GrantContext> contexts;
  if (document.local) contexts.push_back(GrantContext{});
  for (const auto& url : document.remote_urls) {
    auto pattern = UrlPattern::compile(url);
    if (!pattern) return fail(pattern.error());
    contexts.push_back(GrantContext{std::move(*pattern)});
  }
  if (contexts.empty()) return fail(std::string(kErrorNoPage));
  return contexts;
}

void stage_permission(Staged& staged, std::uint64_t& next_scope_id, const ReachedPermission& reached,
                      const std::vector<GrantContext>& contexts, const std::vector<LabelGlob>& windows,
                      const std::vector<LabelGlob>& webviews) {
  const auto& permission = *reached.permission;
  bool has_scope = permission.allowed_scope || permission.denied_scope;
  ScopeValues scope{permission.allowed_scope.value_or(std::vector<json>{}),
                    permission.denied_scope.value_or(std::vector<json>{})};
  // A permission that names no command scopes its whole manifest.
  if (has_scope && permission.allowed_commands.empty() && permission.denied_commands.empty()) {
    staged.global_scopes.emplace_back(reached.manifest_key, std::move(scope));
    return;
  }
  std::optional<std::uint64_t> scope_id;
  if (has_scope) {
    scope_id = next_scope_id++;
    staged.command_scopes.emplace(*scope_id, std::move(scope));
  }
  auto stage = [&](const std::vector<std::string>& commands, auto& into) {
    for (const auto& command : commands)
      for (const auto& context : contexts)
        into.emplace_back(
            page_key(reached.manifest_key, command),
            AllowedCommand{.context = context, .windows = windows, .webviews = webviews, .scope_id = scope_id});
  };
  stage(permission.allowed_commands, staged.allowed);
  stage(permission.denied_commands, staged.denied);
}

std::vector<LabelGlob> compile_globs(const std::vector<std::string>& patterns) {
  std::vector<LabelGlob> globs;
  for (const auto& pattern : patterns) globs.emplace_back(pattern);
  return globs;
}

bool is_local_address(const ParsedAddress& address) {
  return address.scheme == platform::kShellScheme && address.host == kLocalHost && address.userinfo.empty() &&
         address.port == -1;
}

bool fits(const GrantContext& context, bool page_is_local, const std::optional<ParsedAddress>& address) {
  if (context.is_local()) return page_is_local;
  return !page_is_local && address && context.remote->matches(*address);
}

bool matches_label(const AllowedCommand& grant, std::string_view window_label, std::string_view webview_label) {
  for (const auto& glob : grant.webviews)
    if (glob.matches(webview_label)) return true;
  for (const auto& glob : grant.windows)
    if (glob.matches(window_label)) return true;
  return false;
}

}  // namespace

Result<CapabilityDocument> parse_capability_document(std::string_view text) {
  auto value = read_document(text);
  if (!value) return fail(value.error());
  return document_from_json(*value);
}

Result<void> add_capability(ResolvedGrants& grants, const CapabilityDocument& document, const ManifestMap& manifests) {
  auto named = [&](const std::string& error) {
    return fail(concat(kErrorCapability, " ", document.identifier, ": ", error));
  };
  if (document.windows.empty() && document.webviews.empty()) return named(std::string(kErrorNoTarget));
  auto contexts = contexts_of(document);
  if (!contexts) return named(contexts.error());
  auto windows = compile_globs(document.windows);
  auto webviews = compile_globs(document.webviews);

  Staged staged;
  auto next_scope_id = grants.next_scope_id;
  for (const auto& reference : document.permissions) {
    auto reached = resolve_reference(manifests, reference, ReferenceSite::capability);
    if (!reached) return named(reached.error());
    for (const auto& permission : *reached)
      stage_permission(staged, next_scope_id, permission, *contexts, windows, webviews);
  }

  for (auto& [key, grant] : staged.allowed) grants.allowed[key].push_back(std::move(grant));
  for (auto& [key, grant] : staged.denied) grants.denied[key].push_back(std::move(grant));
  grants.command_scopes.merge(staged.command_scopes);
  for (auto& [key, scope] : staged.global_scopes) {
    auto& into = grants.global_scopes[key];
    into.allowed.insert(into.allowed.end(), scope.allowed.begin(), scope.allowed.end());
    into.denied.insert(into.denied.end(), scope.denied.begin(), scope.denied.end());
  }
  grants.next_scope_id = next_scope_id;
  return {};
}

ResolvedGrants status_page_grants(const ManifestMap& manifests) {
  ResolvedGrants grants;
  if (auto added = add_capability(grants, status_page_capability(), manifests); !added)
    fatal(concat("the status page's capability does not resolve: ", added.error()));
  return grants;
}

bool is_local_page(std::string_view page_address) {
  auto address = parse_address(page_address);
  return address && is_local_address(*address);
}

std::string refusal_text(std::string_view key) { return concat("Command ", key, " not allowed by ACL"); }

Result<std::vector<const AllowedCommand*>> admit_call(const ResolvedGrants& grants, std::string_view key,
                                                      std::string_view page_address, std::string_view window_label,
                                                      std::string_view webview_label) {
  auto address = parse_address(page_address);
  bool page_is_local = address && is_local_address(*address);

  // A fitting deny refuses whatever the labels are.
  if (auto denied = grants.denied.find(key); denied != grants.denied.end())
    for (const auto& grant : denied->second)
      if (fits(grant.context, page_is_local, address)) return fail(refusal_text(key));

  std::vector<const AllowedCommand*> retained;
  if (!grants.app_manifest && page_is_local && !key.starts_with(kPluginKeyPrefix)) return retained;

  auto allowed = grants.allowed.find(key);
  if (allowed == grants.allowed.end()) return fail(refusal_text(key));
  for (const auto& grant : allowed->second)
    if (fits(grant.context, page_is_local, address) && matches_label(grant, window_label, webview_label))
      retained.push_back(&grant);
  if (retained.empty()) return fail(refusal_text(key));
  return retained;
}

}  // namespace corvantel::context
