// Window events and the global shortcut's toggle, against a recording window
// shell, a real Shell record and recording services.

#include "core/window_events.hpp"

#include <gtest/gtest.h>

#include "core/shell.hpp"
#include "support/fake_window_shell.hpp"

namespace corvantel::core {
namespace {

using Calls = std::vector<std::string>;

class WindowEvents : public testing::Test {
 protected:
  WindowEvents() {
    services.shell = &window_shell;
    services.shell_record = &shell;
    services.forget_host = [this](const std::string& l) { calls.push_back("forget host " + l); };
    services.forget_page_alive = [this](const std::string& l) { calls.push_back("forget alive " + l); };
    services.stamp_page_alive = [this](const std::string& l) { calls.push_back("stamp alive " + l); };
    services.save_open_folders = [this] { calls.push_back("save open folders"); };
    services.refresh_tray = [this] { calls.push_back("refresh tray"); };
    services.hide_panel = [this] { calls.push_back("hide panel"); };
    services.handle_drag_drop = [this](const std::string& l, const DragDropEvent& e) {
      calls.push_back("drag " + l + " " + std::to_string(int(e.kind)) + " " + std::to_string(e.paths.size()));
    };
    services.set_window_background = [this](const std::string& l) { calls.push_back("background " + l); };
  }

  void event(WindowEvent::Kind kind, const std::string& label) { on_window_event({kind, label, {}}, services); }

  test::FakeWindowShell window_shell;
  Shell shell{"", Theme::System, LanguageChoice::En, false};
  WindowEventServices services;
  Calls calls;
};

TEST_F(WindowEvents, EachEventActsForItsLabel) {
  using K = WindowEvent::Kind;
  const struct {
    const char* name;
    K kind;
    const char* label;
    Calls expected;
  } cases[] = {
      {"destroyed folder window", K::Destroyed, "folder-2",
       {"forget host folder-2", "forget alive folder-2", "save open folders", "refresh tray"}},
      {"focus on main", K::FocusGained, "main", {"stamp alive main"}},
      {"focus on panel", K::FocusGained, "panel", {}},
      {"panel loses focus", K::FocusLost, "panel", {"hide panel"}},
      {"main loses focus", K::FocusLost, "main", {}},
      {"theme on main", K::ThemeChanged, "main", {"background main"}},
      {"theme on panel", K::ThemeChanged, "panel", {}},
      {"close requested", K::CloseRequested, "main", {}},
      {"resized", K::Resized, "main", {}},
      {"moved", K::Moved, "main", {}},
      {"scale factor", K::ScaleFactorChanged, "main", {}},
  };
  for (const auto& c : cases) {
    calls.clear();
    event(c.kind, c.label);
    EXPECT_EQ(calls, c.expected) << c.name;
  }
  // Dropped files reach the drag handler with the window's label.
  calls.clear();
  on_window_event({K::DragDrop, "main", {DragDropEvent::Kind::Drop, {"/a", "/b"}}}, services);
  EXPECT_EQ(calls, (Calls{"drag main 2 2"}));
  EXPECT_TRUE(window_shell.requests().empty()) << "no window request for these events";
}

TEST_F(WindowEvents, LosingFocusHidesTheQuickWindow) {
  window_shell.add_window("quick", "about:blank");
  event(WindowEvent::Kind::FocusLost, "quick");
  EXPECT_EQ(window_shell.texts("hide", "quick").size(), 1u);
}

TEST_F(WindowEvents, OnlyHiddenQuickAndPanelWindowsLeftMeansNoWindowIsOpen) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<bool>>> windows;  // label, shown
    bool ends;
  };
  const Case cases[] = {
      {"no window", {}, true},
      {"hidden quick", {{"quick", false}}, true},
      {"hidden quick and panel", {{"quick", false}, {"panel", false}}, true},
      {"shown quick", {{"quick", true}}, false},
      {"quick that cannot tell", {{"quick", std::nullopt}}, false},
      {"hidden folder window", {{"main", false}}, false},
      {"hidden quick and a folder window", {{"quick", false}, {"main", true}}, false},
  };
  for (const auto& c : cases) {
    test::FakeWindowShell shell;
    for (const auto& [label, shown] : c.windows) {
      shell.add_window(label, "about:blank");
      shell.set_window_state(label, shown, false);
    }
    EXPECT_EQ(no_window_left_open(shell), c.ends) << c.name;
  }
}

TEST_F(WindowEvents, DuringShutdownADestroyedWindowSavesNothing) {
  ASSERT_TRUE(shell.begin_shutdown());
  event(WindowEvent::Kind::Destroyed, "main");
  EXPECT_EQ(calls, (Calls{"forget host main", "forget alive main"}));
}

TEST_F(WindowEvents, FocusFollowsTheLastFocusedLabels) {
  event(WindowEvent::Kind::FocusGained, "main");
  event(WindowEvent::Kind::FocusGained, "quick");
  auto menu = shell.menu_state();
  EXPECT_EQ(menu.last_focused_label, "quick");
  EXPECT_EQ(menu.last_focused_main_label, "main");
  event(WindowEvent::Kind::FocusGained, "folder-2");
  menu = shell.menu_state();
  EXPECT_EQ(menu.last_focused_label, "folder-2");
  EXPECT_EQ(menu.last_focused_main_label, "main") << "only main is a main window";
  event(WindowEvent::Kind::FocusGained, "panel");
  EXPECT_EQ(shell.menu_state().last_focused_label, "folder-2") << "the panel never becomes the target";
  event(WindowEvent::Kind::FocusGained, "main");
  EXPECT_EQ(shell.menu_state().last_focused_label, "main");
}

class ToggleWindows : public testing::Test {
 protected:
  ToggleWindows() {
    services.shell = &window_shell;
    services.shell_record = &shell;
    services.show_window = [this](const std::string& l) { calls.push_back("show " + l); };
    services.open_main_window = [this] { calls.push_back("open main"); };
  }
  Calls minimized() {
    Calls out;
    for (const auto& r : window_shell.requests())
      if (r.kind == "minimize") out.push_back(r.label);
    return out;
  }

  test::FakeWindowShell window_shell;
  Shell shell{"", Theme::System, LanguageChoice::En, false};
  ToggleServices services;
  Calls calls;
};

TEST_F(ToggleWindows, AFocusedWindowMinimizesEveryWindow) {
  window_shell.add_window("main", "a");
  window_shell.add_window("folder-2", "b");
  window_shell.set_focused("folder-2");
  on_global_shortcut(ShortcutState::Pressed, services);
  EXPECT_EQ(minimized(), (Calls{"main", "folder-2"}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(ToggleWindows, WithoutFocusTheLastFocusedComesBackOrTheMainWindowOpens) {
  const struct {
    const char* name;
    Calls windows;
    std::optional<std::string> last_focused;
    Calls expected;
  } cases[] = {
      {"last focused still open", {"main", "folder-2"}, "folder-2", {"show folder-2"}},
      {"last focused gone: any open window", {"main", "folder-3"}, "folder-2", {"show main"}},
      {"no window open", {}, "folder-2", {"open main"}},
      {"never focused", {"folder-3"}, std::nullopt, {"show folder-3"}},
  };
  for (const auto& c : cases) {
    test::FakeWindowShell fresh;
    for (const auto& w : c.windows) fresh.add_window(w, "x");
    services.shell = &fresh;
    shell.with_menu_state([&](MenuState& m) { m.last_focused_label = c.last_focused; });
    calls.clear();
    toggle_windows(services);
    EXPECT_EQ(calls, c.expected) << c.name;
    EXPECT_TRUE(fresh.requests().empty()) << c.name << ": nothing minimized";
  }
}

TEST_F(ToggleWindows, TheShortcutsReleaseDoesNothing) {
  window_shell.add_window("main", "a");
  window_shell.set_focused("main");
  on_global_shortcut(ShortcutState::Released, services);
  EXPECT_TRUE(minimized().empty());
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace corvantel::core
