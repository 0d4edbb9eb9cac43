#pragma once
// Menus as plain data: the menu bar and the tray menu are built as these records by pure code and
// turned into GTK widgets by the window shell.

#include <string>
#include <vector>

namespace corvantel::platform {

struct MenuItem {
  enum class Kind { Item, Check, Separator, Submenu };

  Kind kind = Kind::Item;
  std::string id;
  std::string text;  // shown as written: no mnemonic underscores, no markup
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // GTK accelerator text such as "<Primary>o", or empty
  std::vector<MenuItem> children;

  static MenuItem item(std::string id, std::string text, std::string accelerator = {}) {
    MenuItem m;
    m.id = std::move(id);
    m.text = std::move(text);
    m.accelerator = std::move(accelerator);
    return m;
  }
  static MenuItem check(std::string id, std::string text, bool checked) {
    MenuItem m = item(std::move(id), std::move(text));
    m.kind = Kind::Check;
    m.checked = checked;
    return m;
  }
  static MenuItem separator() {
    MenuItem m;
    m.kind = Kind::Separator;
    return m;
  }
  static MenuItem submenu(std::string text, std::vector<MenuItem> children) {
    MenuItem m;
    m.kind = Kind::Submenu;
    m.text = std::move(text);
    m.children = std::move(children);
    return m;
  }

  bool operator==(const MenuItem&) const = default;
};

using Menu = std::vector<MenuItem>;

}  // namespace corvantel::platform
