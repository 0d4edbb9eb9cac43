#include "core/shell.hpp"

#include <utility>

namespace corvantel {

Shell::Shell(std::string shortcut, Theme theme, LanguageChoice language, bool updater_gate)
    : shortcut_(std::move(shortcut)), updater_gate_(updater_gate), theme_(theme), language_(language) {}

Theme Shell::theme() const {
  std::lock_guard lock(theme_mutex_);
  return theme_;
}

void Shell::set_theme(Theme theme) {
  std::lock_guard lock(theme_mutex_);
  theme_ = theme;
}

LanguageChoice Shell::language_choice() const {
  std::lock_guard lock(language_mutex_);
  return language_;
}

void Shell::set_language_choice(LanguageChoice choice) {
  std::lock_guard lock(language_mutex_);
  language_ = choice;
}

MenuState Shell::menu_state() const {
  std::lock_guard lock(menu_mutex_);
  return menu_;
}

bool Shell::begin_quit() {
  std::lock_guard lock(menu_mutex_);
  return !std::exchange(menu_.quitting, true);
}

void Shell::cancel_quit() {
  std::lock_guard lock(menu_mutex_);
  menu_.quitting = false;
}

bool Shell::begin_shutdown() {
  std::lock_guard lock(menu_mutex_);
  return !std::exchange(menu_.shutting_down, true);
}

bool Shell::shutting_down() const {
  std::lock_guard lock(menu_mutex_);
  return menu_.shutting_down;
}

}  // namespace corvantel
