#include "platform/appimage_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvantel::platform {
namespace {

// Runs clean_appimage_env on a command whose whole environment is given by the case (inherited
// variables are removed first), and returns what the child would see.
std::map<std::string, std::string> cleaned(const std::map<std::string, std::string>& vars) {
  ChildCommand command;
  for (const auto& [name, value] : platform::effective_environment(command)) command.env[name] = std::nullopt;
  for (const auto& [name, value] : vars) command.env[name] = value;
  clean_appimage_env(command);
  return platform::effective_environment(command);
}

TEST(CleanAppimageEnv, RemovesAppimageTracesOnlyInsideAnAppimage) {
  using Env = std::map<std::string, std::string>;
  const Env appimage = {{"APPIMAGE", "/home/u/app.AppImage"}, {"APPDIR", "/tmp/.mount_x1/"}, {"OWD", "/home/u"},
                        {"ARGV0", "app"}};
  auto with = [&](Env extra) {
    Env env = appimage;
    for (auto& [k, v] : extra) env[k] = v;
    return env;
  };
  struct Case {
    const char* name;
    Env given;
    Env expected;
  };
  const Case cases[] = {
      {"not an appimage: unchanged even with APPDIR", {{"APPDIR", "/tmp/.mount_x1"}, {"PATH", "/tmp/.mount_x1/usr/bin:/bin"}},
       {{"APPDIR", "/tmp/.mount_x1"}, {"PATH", "/tmp/.mount_x1/usr/bin:/bin"}}},
      {"relative APPDIR: unchanged", {{"APPIMAGE", "a"}, {"APPDIR", "rel"}, {"PATH", "rel/bin:/bin"}},
       {{"APPIMAGE", "a"}, {"APPDIR", "rel"}, {"PATH", "rel/bin:/bin"}}},
      {"APPDIR of slashes only: unchanged", {{"APPIMAGE", ""}, {"APPDIR", "/"}, {"PATH", "/usr/bin"}},
       {{"APPIMAGE", ""}, {"APPDIR", "/"}, {"PATH", "/usr/bin"}}},
      {"search list loses its appimage and empty elements",
       with({{"PATH", "/tmp/.mount_x1/usr/bin:/usr/bin::/bin"}}), with({{"PATH", "/usr/bin:/bin"}})},
      {"list with nothing inside keeps its empty element", with({{"PATH", "/usr/bin::/bin"}}),
       with({{"PATH", "/usr/bin::/bin"}})},
      {"only element inside: removed", with({{"LD_LIBRARY_PATH", "/tmp/.mount_x1/usr/lib"}}), with({})},
      {"XDG_DATA_DIRS left with /usr/share only: removed",
       with({{"XDG_DATA_DIRS", "/tmp/.mount_x1/usr/share:/usr/share"}}), with({})},
      {"XDG_DATA_DIRS with more: kept rest",
       with({{"XDG_DATA_DIRS", "/tmp/.mount_x1/usr/share:/usr/local/share:/usr/share"}}),
       with({{"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}})},
      {"XDG_DATA_DIRS /usr/share/ is not /usr/share", with({{"XDG_DATA_DIRS", "/tmp/.mount_x1/usr/share:/usr/share/"}}),
       with({{"XDG_DATA_DIRS", "/usr/share/"}})},
      {"prefix of the root's text does not belong", with({{"PATH", "/tmp/.mount_x1x/bin:/bin"}}),
       with({{"PATH", "/tmp/.mount_x1x/bin:/bin"}})},
      {"single path inside: removed", with({{"GIO_MODULE_DIR", "/tmp/.mount_x1/usr/lib/gio"}}), with({})},
      {"python flag 1 removed", with({{"PYTHONDONTWRITEBYTECODE", "1"}}), with({})},
      {"python flag other kept", with({{"PYTHONDONTWRITEBYTECODE", "true"}}), with({{"PYTHONDONTWRITEBYTECODE", "true"}})},
      {"forced dark theme removed", with({{"GTK_THEME", "Adwaita:dark"}}), with({})},
      {"theme kept when the user chose one", with({{"GTK_THEME", "Adwaita:dark"}, {"APPIMAGE_GTK_THEME", "Adwaita:dark"}}),
       with({{"GTK_THEME", "Adwaita:dark"}, {"APPIMAGE_GTK_THEME", "Adwaita:dark"}})},
      {"theme without variant kept", with({{"GTK_THEME", "Adwaita"}}), with({{"GTK_THEME", "Adwaita"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(cleaned(c.given), c.expected) << c.name;
}

TEST(CleanAppimageEnv, CleansAValueTheCommandSetItself) {
  ChildCommand command;
  for (const auto& [name, value] : platform::effective_environment(command)) command.env[name] = std::nullopt;
  command.env["APPIMAGE"] = "/a.AppImage";
  command.env["APPDIR"] = "/tmp/.mount_q";
  command.env["PATH"] = "/tmp/.mount_q/bin:/home/u/bin";
  clean_appimage_env(command);
  EXPECT_EQ(command.env["PATH"], "/home/u/bin");
  EXPECT_EQ(command.env["APPDIR"], "/tmp/.mount_q");
}

}  // namespace
}  // namespace corvantel::platform
