#pragma once
// The shell's own managed state: what setup decided at start-up (shortcut text, updater gate) and
// the little that changes while it runs (appearance and language choices, the state behind the
// menus and the quit confirmation). Registered by setup; reached from any thread by type.
//
// Locks: theme, language choice and menu state each have their own, held for one read, write or
// compare-and-set, never across a wait. The main-window lock guards no data: it serialises the
// creation of the main window and is the only one held across work. No code takes the
// main-window lock or the menu-state lock while it holds another lock of this record.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/language.hpp"
#include "core/settings.hpp"

namespace corvantel {

// Menu item id -> accelerator text, or none for an item without one.
using MenuKeys = std::map<std::string, std::optional<std::string>>;

struct MenuState {
  std::optional<std::string> last_focused_label;
  std::optional<std::string> last_focused_main_label;
  MenuKeys menu_keys;
  bool shutting_down = false;
  bool company_words = false;
  bool quitting = false;
};

class Shell {
 public:
  Shell(std::string shortcut, Theme theme, LanguageChoice language, bool updater_gate);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Fixed at creation.
  const std::string& shortcut() const { return shortcut_; }
  bool updater_gate() const { return updater_gate_; }

  Theme theme() const;
  void set_theme(Theme theme);
  LanguageChoice language_choice() const;
  void set_language_choice(LanguageChoice choice);

  // Runs `fn` on the menu state under its lock. `fn` must not wait on anything.
  template <typename Fn>
  decltype(auto) with_menu_state(Fn&& fn) {
    std::lock_guard lock(menu_mutex_);
    return std::forward<Fn>(fn)(menu_);
  }
  MenuState menu_state() const;  // a copy

  // The quit item starts a confirmation only when it takes the flag from clear to set, so two
  // quit requests start one confirmation. Cancel clears it again.
  bool begin_quit();
  void cancel_quit();
  // Shutdown runs once: true for the caller that set the flag. It is never cleared.
  bool begin_shutdown();
  bool shutting_down() const;

  // Held by the main-window creation from its check for an existing window until it is built.
  std::mutex& main_window_lock() { return main_window_mutex_; }

 private:
  const std::string shortcut_;
  const bool updater_gate_;
  mutable std::mutex theme_mutex_;
  Theme theme_;
  mutable std::mutex language_mutex_;
  LanguageChoice language_;
  mutable std::mutex menu_mutex_;
  MenuState menu_;
  std::mutex main_window_mutex_;
};

}  // namespace corvantel
