#include "core/dispatcher.hpp"

#include <array>

#include "core/shell_commands.hpp"
#include "platform/ipc_call.hpp"
#include "platform/url.hpp"
#include "platform/web_context.hpp"

namespace corvantel::core {
namespace {

enum class Check { None, Page, StatusPage };
// Inline: on the delivering thread. Task: the whole call on the task pool. Worker: arguments and
// the caller check inline, at the time of the call; then the body on the task pool, which
// answers, so a long body never holds up the main loop.
enum class Runs { Inline, Task, Worker };

// Reads the arguments and returns the body to run after the caller check.
using Body = std::function<Result<Answer>()>;
using Prepare = Result<Body> (*)(const Invocation&, CommandServices&);

struct Command {
  std::string_view name;
  Check check;
  Runs runs;
  Prepare prepare;
};

Result<Answer> not_available() { return fail(kNotAvailable); }

template <typename Json>
Result<Answer> from(Result<Json> result) {
  if (!result) return fail(result.error());
  return Answer(*result);
}

}  // namespace

std::string found_description(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

std::string invalid_args(std::string_view key, std::string_view name, std::string_view reason) {
  return platform::ipc_argument_error(key, name, reason);
}

namespace {

// The value under `key`, none when the key is absent; an error for a raw byte payload.
Result<const nlohmann::json*> lookup(const Invocation& inv, std::string_view key) {
  if (!inv.payload) {
    return fail(invalid_args(key, inv.name,
                             "command " + inv.name + " expected a value for key " + std::string(key) +
                                 " but the IPC call used a bytes payload"));
  }
  if (!inv.payload->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = inv.payload->find(std::string(key));
  if (it == inv.payload->end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

Result<const nlohmann::json*> lookup_required(const Invocation& inv, std::string_view key) {
  auto value = lookup(inv, key);
  if (value && !*value) {
    return fail(invalid_args(key, inv.name, "command " + inv.name + " missing required key " + std::string(key)));
  }
  return value;
}

std::string type_error(const Invocation& inv, std::string_view key, const nlohmann::json& found,
                       std::string_view wanted) {
  return invalid_args(key, inv.name, "invalid type: " + found_description(found) + ", expected " + std::string(wanted));
}

Result<Body> ready(Body body) { return body; }

// --- the commands, in the dispatcher's order ---

Result<Body> prep_show_log(const Invocation& inv, CommandServices& s) {
  return ready([label = inv.label, &s]() -> Result<Answer> { return show_log(label, s); });
}
Result<Body> prep_menu_keys(const Invocation& inv, CommandServices& s) {
  auto keys = read_menu_keys_arg(inv, "keys");
  if (!keys) return fail(keys.error());
  return ready([keys = *keys, &s]() -> Result<Answer> { return menu_keys(keys, s); });
}
Result<Body> prep_join_take(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return s.join_take ? Answer(s.join_take()) : not_available(); });
}
Result<Body> prep_page_state(const Invocation& inv, CommandServices& s) {
  return ready([label = inv.label, &s]() -> Result<Answer> { return page_state(label, s); });
}
Result<Body> prep_menu_words(const Invocation& inv, CommandServices& s) {
  auto company = read_bool_arg(inv, "company");
  if (!company) return fail(company.error());
  return ready([company = *company, label = inv.label, &s]() -> Result<Answer> { return menu_words(company, label, s); });
}
Result<Body> prep_panel_open(const Invocation& inv, CommandServices& s) {
  auto target = read_optional_value_arg(inv, "target");
  if (!target) return fail(target.error());
  return ready([target = *target, &s]() -> Result<Answer> {
    return s.panel_open ? from(s.panel_open(target)) : not_available();
  });
}
Result<Body> prep_page_alive(const Invocation& inv, CommandServices& s) {
  auto visible = read_bool_arg(inv, "visible");
  if (!visible) return fail(visible.error());
  return ready([visible = *visible, label = inv.label, &s]() -> Result<Answer> {
    return s.page_alive ? from(s.page_alive(label, visible)) : not_available();
  });
}
Result<Body> prep_open_recent(const Invocation& inv, CommandServices& s) {
  auto path = read_string_arg(inv, "path");
  if (!path) return fail(path.error());
  return ready([path = *path, &s]() -> Result<Answer> { return open_recent(path, s); });
}
Result<Body> prep_restart_host(const Invocation& inv, CommandServices& s) {
  return ready([label = inv.label, &s]() -> Result<Answer> { return restart_host_command(label, s); });
}
Result<Body> prep_host_address(const Invocation& inv, CommandServices& s) {
  return ready([label = inv.label, &s]() -> Result<Answer> {
    if (!s.host_address) return not_available();
    auto address = s.webview_url ? s.webview_url(label) : std::nullopt;
    if (!address) return fail(kNoCallerAddress);
    return from(s.host_address(label, *address));
  });
}
Result<Body> prep_language_get(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return language_get(s); });
}
Result<Body> prep_language_set(const Invocation& inv, CommandServices& s) {
  auto language = read_string_arg(inv, "language");
  if (!language) return fail(language.error());
  return ready([language = *language, &s] { return language_set(language, s); });
}
Result<Body> prep_window_title(const Invocation& inv, CommandServices& s) {
  auto title = read_string_arg(inv, "title");
  if (!title) return fail(title.error());
  return ready([title = *title, window = inv.window_label, &s] { return window_title(title, window, s); });
}
Result<Body> prep_panel_height(const Invocation& inv, CommandServices& s) {
  auto height = read_number_arg(inv, "height");
  if (!height) return fail(height.error());
  return ready([height = *height, &s]() -> Result<Answer> {
    return s.panel_height ? from(s.panel_height(height)) : not_available();
  });
}
template <auto Member>
Result<Body> prep_update(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> {
    const auto& fn = s.*Member;
    return fn ? fn() : not_available();
  });
}
Result<Body> prep_connect_take(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return s.connect_take ? Answer(s.connect_take()) : not_available(); });
}
Result<Body> prep_choose_folder(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return choose_folder(s); });
}
Result<Body> prep_download_open(const Invocation& inv, CommandServices& s) {
  auto path = read_string_arg(inv, "path");
  if (!path) return fail(path.error());
  return ready([path = *path, &s]() -> Result<Answer> {
    return s.download_open ? from(s.download_open(path)) : not_available();
  });
}
Result<Body> prep_appearance_get(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return appearance_get(s); });
}
Result<Body> prep_appearance_set(const Invocation& inv, CommandServices& s) {
  auto appearance = read_string_arg(inv, "appearance");
  if (!appearance) return fail(appearance.error());
  return ready([appearance = *appearance, &s] { return appearance_set(appearance, s); });
}
Result<Body> prep_permissions_ask(const Invocation& inv, CommandServices& s) {
  auto id = read_string_arg(inv, "id");
  if (!id) return fail(id.error());
  return ready([id = *id, &s]() -> Result<Answer> {
    return s.permissions_ask ? from(s.permissions_ask(id)) : not_available();
  });
}
Result<Body> prep_pick_folder_path(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return pick_folder_path(s); });
}
Result<Body> prep_first_run_window(const Invocation& inv, CommandServices& s) {
  return ready([label = inv.label, &s]() -> Result<Answer> { return first_run_window(label, s); });
}
Result<Body> prep_permissions_list(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return s.permissions_list ? from(s.permissions_list()) : not_available(); });
}
Result<Body> prep_pick_folder_for_app(const Invocation&, CommandServices& s) {
  return ready([&s]() -> Result<Answer> { return pick_folder_for_app(s); });
}
// Browser commands hand the whole call to the browser panel (see run_browser_command).
Result<Body> prep_browser(const Invocation&, CommandServices&) { return ready(nullptr); }

constexpr std::array<Command, 42> kCommands{{
    {"show_log", Check::StatusPage, Runs::Inline, prep_show_log},
    {"menu_keys", Check::Page, Runs::Inline, prep_menu_keys},
    {"join_take", Check::Page, Runs::Inline, prep_join_take},
    {"page_state", Check::StatusPage, Runs::Inline, prep_page_state},
    {"menu_words", Check::Page, Runs::Inline, prep_menu_words},
    {"panel_open", Check::Page, Runs::Inline, prep_panel_open},
    {"page_alive", Check::Page, Runs::Inline, prep_page_alive},
    {"open_recent", Check::StatusPage, Runs::Inline, prep_open_recent},
    {"restart_host", Check::StatusPage, Runs::Inline, prep_restart_host},
    {"host_address", Check::Page, Runs::Inline, prep_host_address},
    {"language_get", Check::None, Runs::Inline, prep_language_get},
    {"language_set", Check::Page, Runs::Inline, prep_language_set},
    {"window_title", Check::Page, Runs::Inline, prep_window_title},
    {"panel_height", Check::Page, Runs::Inline, prep_panel_height},
    {"update_state", Check::Page, Runs::Inline, prep_update<&CommandServices::update_state>},
    {"update_later", Check::Page, Runs::Inline, prep_update<&CommandServices::update_later>},
    {"update_apply", Check::Page, Runs::Worker, prep_update<&CommandServices::update_apply>},
    {"connect_take", Check::Page, Runs::Inline, prep_connect_take},
    {"browser_show", Check::Page, Runs::Task, prep_browser},
    {"browser_hide", Check::Page, Runs::Task, prep_browser},
    {"browser_tabs", Check::Page, Runs::Task, prep_browser},
    {"choose_folder", Check::StatusPage, Runs::Inline, prep_choose_folder},
    {"download_open", Check::Page, Runs::Task, prep_download_open},
    {"browser_place", Check::Page, Runs::Task, prep_browser},
    {"browser_close", Check::Page, Runs::Task, prep_browser},
    {"browser_media", Check::Page, Runs::Task, prep_browser},
    {"appearance_get", Check::None, Runs::Inline, prep_appearance_get},
    {"appearance_set", Check::Page, Runs::Inline, prep_appearance_set},
    {"permissions_ask", Check::Page, Runs::Task, prep_permissions_ask},
    {"pick_folder_path", Check::Page, Runs::Task, prep_pick_folder_path},
    {"first_run_window", Check::Page, Runs::Inline, prep_first_run_window},
    {"browser_tab_open", Check::Page, Runs::Task, prep_browser},
    {"permissions_list", Check::Page, Runs::Task, prep_permissions_list},
    {"browser_close_all", Check::Page, Runs::Task, prep_browser},
    {"browser_tab_close", Check::Page, Runs::Task, prep_browser},
    {"browser_media_key", Check::Page, Runs::Task, prep_browser},
    {"browser_tab_select", Check::Page, Runs::Task, prep_browser},
    {"pick_folder_for_app", Check::Page, Runs::Inline, prep_pick_folder_for_app},
    {"browser_media_names", Check::Page, Runs::Task, prep_browser},
    {"browser_media_resumed", Check::Page, Runs::Task, prep_browser},
    {"browser_media_accounts", Check::Page, Runs::Task, prep_browser},
    {"browser_media_sign_out", Check::Page, Runs::Task, prep_browser},
}};

Result<void> run_check(Check check, const std::string& label, CommandServices& s) {
  switch (check) {
    case Check::None: return {};
    case Check::Page: return check_page_origin(label, s);
    case Check::StatusPage: return check_status_page_origin(label, s);
  }
  return fail(kNotAllowedHere);
}

void answer_with(const Result<Answer>& answer, platform::IpcReply& reply) {
  if (answer) reply.resolve_ordered(*answer);
  else reply.reject(command_error_value(answer.error()).get<std::string>());
}

// Arguments, then the caller check, then the body; answers the call exactly once.
void run_command(const Command& command, Invocation& inv, CommandServices& s) {
  if (command.prepare == prep_browser) {
    if (s.browser_command) {
      s.browser_command(std::move(inv));
      return;
    }
    // Not wired: the page still learns first whether it may call at all.
    if (auto checked = check_page_origin(inv.label, s); !checked) inv.reply.reject(checked.error());
    else inv.reply.reject(kNotAvailable);
    return;
  }
  auto body = command.prepare(inv, s);
  if (!body) {
    inv.reply.reject(body.error());
    return;
  }
  if (auto checked = run_check(command.check, inv.label, s); !checked) {
    inv.reply.reject(checked.error());
    return;
  }
  if (command.runs == Runs::Worker && s.run_task) {
    s.run_task([body = std::move(*body), reply = std::make_shared<platform::IpcReply>(std::move(inv.reply))] {
      answer_with(body(), *reply);
    });
    return;
  }
  answer_with((*body)(), inv.reply);
}

}  // namespace

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& c : kCommands) out.push_back(c.name);
    return out;
  }();
  return names;
}

bool invoke_gate(Invocation& inv, CommandServices& s) {
  if (inv.label.starts_with("browser-")) {
    inv.reply.reject(kNotForSites);
    return true;
  }
  return dispatch_command(inv, s);
}

bool dispatch_command(Invocation& inv, CommandServices& s) {
  const Command* found = nullptr;
  for (const auto& c : kCommands) {
    if (c.name.size() == inv.name.size() && c.name == inv.name) {
      found = &c;
      break;
    }
  }
  if (!found) return false;
  if (found->runs != Runs::Task || !s.run_task) {
    run_command(*found, inv, s);
    return true;
  }
  // The task owns its copy of the whole call and answers it; nothing waits for it.
  auto owned = std::make_shared<Invocation>(std::move(inv));
  s.run_task([found, owned, &s] { run_command(*found, *owned, s); });
  return true;
}

bool is_status_page(const std::string& url) {
  auto candidate = platform::parse_url(url);
  auto status = platform::parse_url(platform::kStatusPageUrl);
  if (!candidate || !status) return false;
  if (candidate->scheme != status->scheme) return false;
  if (candidate->has_authority != status->has_authority || candidate->host != status->host) return false;
  if (candidate->port != status->port) return false;
  return candidate->user.empty() && !candidate->password;
}

Result<void> check_status_page_origin(const std::string& label, CommandServices& s) {
  std::optional<std::string> url = s.webview_url ? s.webview_url(label) : std::nullopt;
  if (!url || !is_status_page(*url)) return fail(kNotAllowedHere);
  return {};
}

Result<void> check_page_origin(const std::string& label, CommandServices& s) {
  std::optional<std::string> url = s.webview_url ? s.webview_url(label) : std::nullopt;
  if (!url) return fail(kNotAllowedHere);
  if (is_status_page(*url)) return {};
  if (!s.hosts_registered || !s.hosts_registered() || !s.is_host_origin) return fail(kNotAllowedHere);
  if (!s.is_host_origin(*url)) return fail(kNotAllowedHere);
  return {};
}

nlohmann::json command_error_value(const std::string& error) { return nlohmann::json(error); }

Result<std::string> read_string_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup_required(inv, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_string()) return fail(type_error(inv, key, **value, "a string"));
  return (*value)->get<std::string>();
}

Result<bool> read_bool_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup_required(inv, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_boolean()) return fail(type_error(inv, key, **value, "a boolean"));
  return (*value)->get<bool>();
}

Result<double> read_number_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup_required(inv, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_number()) return fail(type_error(inv, key, **value, "f64"));
  return (*value)->get<double>();
}

Result<std::optional<nlohmann::json>> read_optional_value_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup(inv, key);
  if (!value) return fail(value.error());
  if (!*value || (*value)->is_null()) return std::optional<nlohmann::json>{};
  return std::optional<nlohmann::json>(**value);
}

Result<const nlohmann::json*> read_required_arg(const Invocation& inv, std::string_view key) {
  return lookup_required(inv, key);
}

Result<std::uint32_t> read_u32_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup_required(inv, key);
  if (!value) return fail(value.error());
  const nlohmann::json& v = **value;
  if (!v.is_number_integer()) return fail(type_error(inv, key, v, "u32"));
  const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= UINT32_MAX
                                           : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= UINT32_MAX;
  if (!fits) return fail(invalid_args(key, inv.name, "invalid value: " + found_description(v) + ", expected u32"));
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

Result<std::optional<bool>> read_optional_bool_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup(inv, key);
  if (!value) return fail(value.error());
  if (!*value || (*value)->is_null()) return std::optional<bool>{};
  if (!(*value)->is_boolean()) return fail(type_error(inv, key, **value, "a boolean"));
  return std::optional<bool>((*value)->get<bool>());
}

Result<MenuKeys> read_menu_keys_arg(const Invocation& inv, std::string_view key) {
  auto value = lookup_required(inv, key);
  if (!value) return fail(value.error());
  if (!(*value)->is_object()) return fail(type_error(inv, key, **value, "a map"));
  MenuKeys keys;
  for (const auto& [id, accelerator] : (*value)->items()) {
    if (accelerator.is_null()) keys.emplace(id, std::nullopt);
    else if (accelerator.is_string()) keys.emplace(id, accelerator.get<std::string>());
    else return fail(type_error(inv, key, accelerator, "a string"));
  }
  return keys;
}

}  // namespace corvantel::core
