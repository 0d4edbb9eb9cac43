// How the desktop's light or dark choice is read when a window follows the desktop.

#include "platform/color_scheme.hpp"

#include <gtest/gtest.h>

namespace corvantel::platform {
namespace {

TEST(ColorScheme, PortalValuesAndThemeNames) {
  EXPECT_EQ(portal_color_scheme_value(1), ColorScheme::Dark);
  EXPECT_EQ(portal_color_scheme_value(2), ColorScheme::Light);
  EXPECT_EQ(portal_color_scheme_value(0), std::nullopt) << "no preference leaves it to the GTK theme";
  EXPECT_EQ(portal_color_scheme_value(7), std::nullopt);

  struct Case {
    const char* name;
    bool dark;
  };
  const Case cases[] = {{"Adwaita-dark", true}, {"Adwaita:dark", true}, {"Yaru-Dark", true},
                        {"Adwaita", false},     {"darkish", false},     {"", false},
                        {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(is_dark_theme_name(c.name), c.dark) << (c.name ? c.name : "(none)");
}

}  // namespace
}  // namespace corvantel::platform
