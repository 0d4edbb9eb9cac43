#include "browser/browser_commands.hpp"

#include <string_view>

#include "browser/media_commands.hpp"
#include "browser/scope_commands.hpp"
#include "browser/tab_commands.hpp"
#include "core/dispatcher.hpp"

namespace corvantel::browser {
namespace {

using core::Invocation;

// Reads the arguments of a call; the first error ends it.
class Arguments {
 public:
  explicit Arguments(const Invocation& inv) : inv_(inv) {}

  std::string text(std::string_view key) { return take(core::read_string_arg(inv_, key), std::string()); }
  double number(std::string_view key) { return take(core::read_number_arg(inv_, key), 0.0); }
  std::uint32_t tab(std::string_view key) { return take(core::read_u32_arg(inv_, key), std::uint32_t{0}); }
  std::optional<bool> optional_flag(std::string_view key) {
    return take(core::read_optional_bool_arg(inv_, key), std::optional<bool>());
  }
  Bounds bounds() { return take(read_bounds(inv_), Bounds{}); }
  bool flag(std::string_view key) { return take(core::read_bool_arg(inv_, key), false); }
  std::optional<nlohmann::json> optional_value(std::string_view key) {
    return take(core::read_optional_value_arg(inv_, key), std::optional<nlohmann::json>());
  }
  std::vector<std::string> texts(std::string_view key) {
    return take(read_string_list(inv_, key), std::vector<std::string>());
  }
  std::vector<MediaAccount> accounts() { return take(read_media_accounts(inv_), std::vector<MediaAccount>()); }

  const std::optional<std::string>& error() const { return error_; }

 private:
  template <typename T>
  T take(Result<T> read, T fallback) {
    if (error_) return fallback;
    if (!read) {
      error_ = read.error();
      return fallback;
    }
    return std::move(*read);
  }

  const Invocation& inv_;
  std::optional<std::string> error_;
};

// A value on success, else the error text.
template <typename T>
void answer_value(platform::IpcReply& reply, const Result<T>& outcome) {
  if (outcome) reply.resolve(nlohmann::json(*outcome));
  else reply.reject(outcome.error());
}

// Arguments read (or refused), then the caller check, then `body`.
template <typename Body>
void run(Invocation& inv, const BrowserServices& services, const Arguments& args, Body body) {
  if (args.error()) {
    inv.reply.reject(*args.error());
    return;
  }
  if (auto allowed = services.check_caller(inv.label); !allowed) {
    inv.reply.reject(allowed.error());
    return;
  }
  body();
}

}  // namespace

void run_browser_command(Invocation inv, const BrowserServices& services) {
  const std::string& name = inv.name;
  const std::string& window = inv.window_label;
  Arguments args(inv);

  if (name == "browser_show") {
    auto scope = args.text("scope");
    auto url = args.text("url");
    auto at = args.number("at");
    auto bounds = args.bounds();
    run(inv, services, args, [&] {
      answer_browser_command(inv.reply, show_scope_page(services, window, scope, url, bounds, at));
    });
  } else if (name == "browser_place") {
    auto scope = args.text("scope");
    auto bounds = args.bounds();
    run(inv, services, args, [&] { answer_browser_command(inv.reply, place_scope(services, window, scope, bounds)); });
  } else if (name == "browser_hide") {
    auto scope = args.text("scope");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, hide_scope(services, window, scope)); });
  } else if (name == "browser_close") {
    auto scope = args.text("scope");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, close_scope(services, window, scope)); });
  } else if (name == "browser_close_all") {
    run(inv, services, args, [&] { answer_browser_command(inv.reply, close_all_scopes(services, window)); });
  } else if (name == "browser_tabs") {
    auto scope = args.text("scope");
    (void)args.optional_flag("resume");  // read for its errors only: it changes nothing
    run(inv, services, args, [&] { inv.reply.resolve_ordered(tab_list_answer(list_tabs(services, window, scope))); });
  } else if (name == "browser_tab_open") {
    auto scope = args.text("scope");
    auto url = args.text("url");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, open_tab(services, window, scope, url)); });
  } else if (name == "browser_tab_select") {
    auto scope = args.text("scope");
    auto tab = args.tab("tab");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, select_tab(services, window, scope, tab)); });
  } else if (name == "browser_tab_close") {
    auto scope = args.text("scope");
    auto tab = args.tab("tab");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, close_tab(services, window, scope, tab)); });
  } else if (name == "browser_media") {
    MediaRailCall call;
    auto scope = args.text("scope");
    call.playing = args.flag("playing");
    call.focus = args.optional_flag("focus").value_or(false);
    call.words = args.optional_value("words");
    call.held = args.optional_flag("held").value_or(false);
    run(inv, services, args, [&] { answer_browser_command(inv.reply, drive_media_rail(services, window, scope, call)); });
  } else if (name == "browser_media_key") {
    auto scope = args.text("scope");
    auto key = args.text("key");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, press_media_key(services, window, scope, key)); });
  } else if (name == "browser_media_names") {
    auto scopes = args.texts("scopes");
    run(inv, services, args, [&] { answer_value(inv.reply, media_names(scopes)); });
  } else if (name == "browser_media_resumed") {
    auto scope = args.text("scope");
    run(inv, services, args, [&] { answer_value(inv.reply, media_resumed(scope)); });
  } else if (name == "browser_media_accounts") {
    auto scopes = args.texts("scopes");
    auto accounts = args.accounts();
    run(inv, services, args, [&] {
      auto answers = media_accounts(services, window, scopes, accounts);
      if (!answers) inv.reply.reject(answers.error());
      else if (!*answers) inv.reply.resolve(nullptr);
      else inv.reply.resolve(nlohmann::json(**answers));
    });
  } else if (name == "browser_media_sign_out") {
    auto scopes = args.texts("scopes");
    auto domain = args.text("domain");
    run(inv, services, args, [&] { answer_browser_command(inv.reply, media_sign_out(services, window, scopes, domain)); });
  }
  // Any other name never reaches here (the dispatcher matches the names); its reply, dropped
  // unanswered, still answers the page.
}

}  // namespace corvantel::browser
