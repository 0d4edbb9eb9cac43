// The application's icon, at every size the package installs and as the window icon compiled from
// it: the status page's mark (three overprinted rounded squares filled even-odd, so the ground
// shows where two overlap and the mark returns where all three do) in light on the dark rounded
// square.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/assets.hpp"

namespace corvantel {
namespace {

namespace fs = std::filesystem;

enum class Paint { Mark, Ground };

// A point of each region of the mark, in the mark's own 824-unit box (its squares 547 units with
// 129-unit corners, each 137 units right of and above the one before, the first at the lower left).
struct Sample {
  const char* region;
  double x;
  double y;
  Paint paint;
};
constexpr Sample kMarkSamples[] = {
    {"where all three squares overlap", 412, 412, Paint::Mark},
    {"the first square alone", 70, 480, Paint::Mark},
    {"the second square alone", 610, 620, Paint::Mark},
    {"the third square alone", 754, 344, Paint::Mark},
    {"where the first and second overlap", 207, 480, Paint::Ground},
    {"where the second and third overlap", 480, 207, Paint::Ground},
    {"above the first square", 70, 70, Paint::Ground},
    {"below the third square", 754, 754, Paint::Ground},
};
constexpr double kMarkBox = 824;
// The icon is drawn on 32 units and shows the mark's box over its middle 24.
constexpr double kIconUnits = 32;
constexpr double kMarkOffset = 4;
constexpr double kMarkSide = 24;

struct Rgba {
  int r, g, b, a;
};
constexpr Rgba kMarkColour{0xed, 0xed, 0xed, 255};
constexpr Rgba kGroundColour{0x16, 0x18, 0x1d, 255};
// Room for rounding where a pixel is a blend of colours it barely touches.
constexpr int kTolerance = 12;

// RGBA pixels, rows from the top.
struct Picture {
  int side = 0;
  std::vector<unsigned char> rgba;
  Rgba at(int x, int y) const {
    const auto* p = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// A PNG as it is, or an SVG drawn at `side` pixels.
std::optional<Picture> load(const fs::path& file, int side) {
  Pixbuf loaded(gdk_pixbuf_new_from_file_at_size(file.c_str(), side, side, nullptr));
  if (!loaded || gdk_pixbuf_get_width(loaded.get()) != side || gdk_pixbuf_get_height(loaded.get()) != side)
    return std::nullopt;
  Pixbuf pixbuf(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  Picture picture{side, {}};
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int row = 0; row < side; ++row) picture.rgba.insert(picture.rgba.end(), pixels + row * stride, pixels + row * stride + side * 4);
  return picture;
}

bool near(Rgba seen, Rgba wanted) {
  return std::abs(seen.r - wanted.r) <= kTolerance && std::abs(seen.g - wanted.g) <= kTolerance &&
         std::abs(seen.b - wanted.b) <= kTolerance && seen.a == wanted.a;
}

std::string describe(Rgba c) {
  char text[24];
  std::snprintf(text, sizeof text, "#%02x%02x%02x alpha %d", c.r, c.g, c.b, c.a);
  return text;
}

void expect_mark(const Picture& picture, const std::string& name) {
  const double pixels_per_unit = picture.side / kIconUnits;
  auto pixel_of = [&](double mark_units) {
    const double icon_units = kMarkOffset + mark_units * kMarkSide / kMarkBox;
    return static_cast<int>(std::floor(icon_units * pixels_per_unit));
  };
  for (const auto& sample : kMarkSamples) {
    const int x = pixel_of(sample.x);
    const int y = pixel_of(sample.y);
    const Rgba seen = picture.at(x, y);
    const bool mark = sample.paint == Paint::Mark;
    EXPECT_TRUE(near(seen, mark ? kMarkColour : kGroundColour))
        << name << ", " << sample.region << " (pixel " << x << "," << y << "): " << describe(seen) << ", wanted the "
        << (mark ? "mark" : "ground");
  }
  const int last = picture.side - 1;
  for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
    EXPECT_EQ(picture.at(x, y).a, 0) << name << ", corner " << x << "," << y << " is see-through";
}

TEST(ApplicationIcon, EveryPackagedSizeShowsTheMarkWithItsOverlapsOpen) {
  const fs::path icons = fs::path(CORVANTEL_SOURCE_DIR) / "icons";
  struct Case {
    std::string file;
    int side;
  };
  const Case cases[] = {
      {"32x32.png", 32}, {"48x48.png", 48}, {"128x128.png", 128}, {"256x256.png", 256}, {"corvantel-desktop.svg", 256},
  };
  for (const auto& c : cases) {
    const auto picture = load(icons / c.file, c.side);
    ASSERT_TRUE(picture.has_value()) << c.file << " loads at " << c.side << " px";
    expect_mark(*picture, c.file);
  }
}

TEST(DefaultWindowIcon, ShowsTheMarkWithItsOverlapsOpen) {
  const auto icon = context::default_window_icon();
  ASSERT_EQ(icon.width, 32);
  expect_mark(Picture{32, {icon.rgba.begin(), icon.rgba.end()}}, "the compiled-in window icon");
}

}  // namespace
}  // namespace corvantel
