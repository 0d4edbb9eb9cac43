#include "browser/browser_commands.hpp"

#include <string_view>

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

bool is_media_command(std::string_view name) {
  return name == "browser_media" || name == "browser_media_key" || name == "browser_media_names" ||
         name == "browser_media_resumed" || name == "browser_media_accounts" || name == "browser_media_sign_out";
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
  } else if (is_media_command(name)) {
    // Media feeds are not built on this platform: the page learns whether it may call, then that.
    run(inv, services, args, [&] { inv.reply.reject(core::kNotAvailable); });
  }
  // Any other name never reaches here (the dispatcher matches the names); its reply, dropped
  // unanswered, still answers the page.
}

}  // namespace corvantel::browser
