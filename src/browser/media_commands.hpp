#pragma once
// The six media commands of a media scope (a scope beginning "media:"): the rail call and the
// key for the feed's pages, the signed-in names and the Keep-watching mark, and the sign-ins kept
// as cookies. Bodies run on the task pool after their arguments are read and the caller is
// checked (browser_commands).

#include <string>
#include <vector>

#include "base/result.hpp"
#include "browser/browser_services.hpp"
#include "browser/media_rail.hpp"
#include "browser/scope_tabs.hpp"
#include "core/command_services.hpp"

namespace corvantel::browser {

// A site whose sign-in the page asks about: its domain and the names of the cookies that mark a
// sign-in there.
struct MediaAccount {
  std::string domain;
  std::vector<std::string> cookies;
};

// "scopes" (or any key) as an array of strings; the IPC argument error otherwise.
Result<std::vector<std::string>> read_string_list(const core::Invocation& invocation, std::string_view key);
// "accounts": an array of accounts, each an object {domain, cookies} (other members ignored) or
// an array [domain, cookies]; the IPC argument error otherwise.
Result<std::vector<MediaAccount>> read_media_accounts(const core::Invocation& invocation);

// "{scope} is no media feed" unless the scope is one.
Result<void> check_media_scope(const std::string& scope);
// The domain when it holds a dot, does not begin with one and has only ASCII letters, digits,
// "-" and "."; "{domain} is no site's domain" otherwise.
Result<std::string> check_site_domain(const std::string& domain);
// Leading dots dropped, the cookie's domain is the site's or one below it, byte for byte.
bool cookie_domain_matches(const std::optional<std::string>& cookie_domain, std::string_view site_domain);

// Every scope must be a media feed (the first that is not is the error); then the lowest tab of
// the first scope with a tab in the window; none without one.
Result<std::optional<ScopeTab>> find_media_page(const BrowserServices& services, const std::string& window_label,
                                                const std::vector<std::string>& scopes);
// Whether the page's cookie store would send one of the account's cookies to the site.
Result<bool> check_account_cookies(const BrowserServices& services, const std::string& page_label,
                                   const MediaAccount& account);

Result<void> drive_media_rail(const BrowserServices& services, const std::string& window_label,
                              const std::string& scope, const MediaRailCall& call);
Result<void> press_media_key(const BrowserServices& services, const std::string& window_label,
                             const std::string& scope, const std::string& key);
// One empty name per scope: the signed-in name stays in the page.
Result<std::vector<std::string>> media_names(const std::vector<std::string>& scopes);
// False: whether the person chose to keep watching stays in the page.
Result<bool> media_resumed(const std::string& scope);
// None without a media page; else one answer per account, in order.
Result<std::optional<std::vector<bool>>> media_accounts(const BrowserServices& services,
                                                       const std::string& window_label,
                                                       const std::vector<std::string>& scopes,
                                                       const std::vector<MediaAccount>& accounts);
// Deletes every cookie of the site and its subdomains from the media page's store.
Result<void> media_sign_out(const BrowserServices& services, const std::string& window_label,
                            const std::vector<std::string>& scopes, const std::string& domain);

}  // namespace corvantel::browser
