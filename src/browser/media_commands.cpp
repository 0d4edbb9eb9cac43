#include "browser/media_commands.hpp"

#include "base/web_address.hpp"
#include "browser/pages.hpp"
#include "core/dispatcher.hpp"

namespace corvantel::browser {
namespace {

constexpr const char* kAccountKind = "struct Account";

std::string invalid_type(const nlohmann::json& found, std::string_view wanted) {
  return "invalid type: " + core::found_description(found) + ", expected " + std::string(wanted);
}

Result<std::vector<std::string>> string_list(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return fail(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::string> domain_value(const nlohmann::json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// One element of "accounts", in the two shapes a page may write it.
Result<MediaAccount> read_account(const nlohmann::json& value) {
  if (value.is_object()) {
    auto domain_member = value.find("domain");
    if (domain_member == value.end()) return fail("missing field `domain`");
    auto cookies_member = value.find("cookies");
    if (cookies_member == value.end()) return fail("missing field `cookies`");
    auto domain = domain_value(*domain_member);
    if (!domain) return std::unexpected(domain.error());
    auto cookies = string_list(*cookies_member);
    if (!cookies) return std::unexpected(cookies.error());
    return MediaAccount{std::move(*domain), std::move(*cookies)};
  }
  if (value.is_array()) {
    const auto too_short = [&] {
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + kAccountKind + " with 2 elements");
    };
    if (value.empty()) return too_short();
    auto domain = domain_value(value[0]);
    if (!domain) return std::unexpected(domain.error());
    if (value.size() < 2) return too_short();
    auto cookies = string_list(value[1]);
    if (!cookies) return std::unexpected(cookies.error());
    if (value.size() > 2) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    return MediaAccount{std::move(*domain), std::move(*cookies)};
  }
  return fail(invalid_type(value, kAccountKind));
}

bool is_domain_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

Result<std::vector<std::string>> read_string_list(const core::Invocation& inv, std::string_view key) {
  auto value = core::read_required_arg(inv, key);
  if (!value) return std::unexpected(value.error());
  auto list = string_list(**value);
  if (!list) return fail(core::invalid_args(key, inv.name, list.error()));
  return list;
}

Result<std::vector<MediaAccount>> read_media_accounts(const core::Invocation& inv) {
  auto value = core::read_required_arg(inv, "accounts");
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& accounts = **value;
  const auto refuse = [&](const std::string& reason) { return fail(core::invalid_args("accounts", inv.name, reason)); };
  if (!accounts.is_array()) return refuse(invalid_type(accounts, "a sequence"));
  std::vector<MediaAccount> out;
  out.reserve(accounts.size());
  for (const auto& item : accounts) {
    auto account = read_account(item);
    if (!account) return refuse(account.error());
    out.push_back(std::move(*account));
  }
  return out;
}

Result<void> check_media_scope(const std::string& scope) {
  if (!is_media_scope(scope)) return fail(scope + " is no media feed");
  return {};
}

Result<std::string> check_site_domain(const std::string& domain) {
  const bool good = domain.find('.') != std::string::npos && !domain.starts_with('.') &&
                    std::all_of(domain.begin(), domain.end(), is_domain_character);
  if (!good) return fail(domain + " is no site's domain");
  return domain;
}

bool cookie_domain_matches(const std::optional<std::string>& cookie_domain, std::string_view site_domain) {
  std::string_view domain = cookie_domain ? std::string_view(*cookie_domain) : std::string_view();
  while (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain == site_domain) return true;
  return domain.size() > site_domain.size() && domain.ends_with(site_domain) &&
         domain[domain.size() - site_domain.size() - 1] == '.';
}

Result<std::optional<ScopeTab>> find_media_page(const BrowserServices& services, const std::string& window_label,
                                                const std::vector<std::string>& scopes) {
  for (const auto& scope : scopes) {
    if (auto media = check_media_scope(scope); !media) return std::unexpected(media.error());
  }
  for (const auto& scope : scopes) {
    auto tabs = list_scope_tabs(services, window_label, scope);
    if (!tabs.empty()) return tabs.front();
  }
  return std::optional<ScopeTab>();
}

Result<bool> check_account_cookies(const BrowserServices& services, const std::string& page_label,
                                   const MediaAccount& account) {
  auto domain = check_site_domain(account.domain);
  if (!domain) return std::unexpected(domain.error());
  for (const std::string& address : {"https://www." + *domain + "/", "https://" + *domain + "/"}) {
    auto parsed = parse_web_address_text(address);
    if (!parsed) return std::unexpected(parsed.error());
    auto cookies = services.shell->child_cookies_for(page_label, parsed->text());
    if (!cookies) return std::unexpected(cookies.error());
    for (const auto& cookie : *cookies) {
      for (const auto& name : account.cookies) {
        if (cookie.name == name && cookie_domain_matches(cookie.domain, *domain)) return true;
      }
    }
  }
  return false;
}

Result<void> drive_media_rail(const BrowserServices& services, const std::string& window_label,
                              const std::string& scope, const MediaRailCall& call) {
  if (auto media = check_media_scope(scope); !media) return media;
  const std::string text = rail_call_text(call);
  for (const auto& tab : list_scope_tabs(services, window_label, scope)) {
    if (auto sent = services.shell->eval_in_child(tab.label, text); !sent) return sent;
  }
  return {};
}

Result<void> press_media_key(const BrowserServices& services, const std::string& window_label,
                             const std::string& scope, const std::string& key) {
  if (auto media = check_media_scope(scope); !media) return media;
  if (!is_player_key(key)) return fail(key + " is no key of the player's");
  const std::string text = key_call_text(key);
  auto front = find_front_tab(services, window_label, scope);
  if (!front) return {};
  return services.shell->eval_in_child(front->label, text);
}

Result<std::vector<std::string>> media_names(const std::vector<std::string>& scopes) {
  for (const auto& scope : scopes) {
    if (auto media = check_media_scope(scope); !media) return std::unexpected(media.error());
  }
  return std::vector<std::string>(scopes.size());
}

Result<bool> media_resumed(const std::string& scope) {
  if (auto media = check_media_scope(scope); !media) return std::unexpected(media.error());
  return false;
}

Result<std::optional<std::vector<bool>>> media_accounts(const BrowserServices& services,
                                                       const std::string& window_label,
                                                       const std::vector<std::string>& scopes,
                                                       const std::vector<MediaAccount>& accounts) {
  auto page = find_media_page(services, window_label, scopes);
  if (!page) return std::unexpected(page.error());
  if (!*page) return std::optional<std::vector<bool>>();
  std::vector<bool> answers;
  answers.reserve(accounts.size());
  for (const auto& account : accounts) {
    auto signed_in = check_account_cookies(services, (*page)->label, account);
    if (!signed_in) return std::unexpected(signed_in.error());
    answers.push_back(*signed_in);
  }
  return answers;
}

Result<void> media_sign_out(const BrowserServices& services, const std::string& window_label,
                            const std::vector<std::string>& scopes, const std::string& domain) {
  if (auto checked = check_site_domain(domain); !checked) return std::unexpected(checked.error());
  auto page = find_media_page(services, window_label, scopes);
  if (!page) return std::unexpected(page.error());
  if (!*page) return {};
  auto cookies = services.shell->child_cookies((*page)->label);
  if (!cookies) return std::unexpected(cookies.error());
  for (const auto& cookie : *cookies) {
    if (!cookie_domain_matches(cookie.domain, domain)) continue;
    if (auto deleted = services.shell->delete_child_cookie((*page)->label, cookie); !deleted) return deleted;
  }
  return {};
}

}  // namespace corvantel::browser
