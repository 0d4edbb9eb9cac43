#include "support/screen_image.hpp"

#include <gdk/gdk.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>

namespace corvantel::test {
namespace {

unsigned parse(const std::string& colour) {
  return colour.size() == 7 ? static_cast<unsigned>(std::stoul(colour.substr(1), nullptr, 16)) : 0xFFFFFFFFu;
}

}  // namespace

std::optional<ScreenImage> ScreenImage::load(const std::filesystem::path& png) {
  return from_pixbuf(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
}

std::optional<ScreenImage> ScreenImage::capture() {
  static const bool ready = gdk_init_check(nullptr, nullptr);
  if (!ready) return std::nullopt;
  GdkWindow* root = gdk_get_default_root_window();
  return from_pixbuf(gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
}

void ScreenImage::save(const std::string& name) const {
  std::vector<guchar> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (unsigned p : pixels_) {
    rgb.push_back(static_cast<guchar>(p >> 16));
    rgb.push_back(static_cast<guchar>(p >> 8));
    rgb.push_back(static_cast<guchar>(p));
  }
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width_, height_, width_ * 3, nullptr, nullptr);
  std::filesystem::path dir = CORVANTEL_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  gdk_pixbuf_save(pixbuf, (dir / (name + ".png")).c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

std::optional<ScreenImage> ScreenImage::from_pixbuf(void* raw) {
  auto* pixbuf = static_cast<GdkPixbuf*>(raw);
  if (pixbuf == nullptr) return std::nullopt;
  ScreenImage image;
  image.width_ = gdk_pixbuf_get_width(pixbuf);
  image.height_ = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels_.reserve(static_cast<std::size_t>(image.width_) * image.height_);
  for (int y = 0; y < image.height_; ++y) {
    for (int x = 0; x < image.width_; ++x) {
      const guchar* p = data + y * stride + x * channels;
      image.pixels_.push_back((unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]);
    }
  }
  g_object_unref(pixbuf);
  return image;
}

std::string ScreenImage::colour(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", pixels_[static_cast<std::size_t>(y) * width_ + x]);
  return text;
}

std::optional<Box> ScreenImage::bounding_box(const Box& area, const std::function<bool(std::size_t)>& wanted) const {
  int left = width_, top = height_, right = -1, bottom = -1;
  for (int y = std::max(0, area.y); y < std::min(height_, area.y + area.height); ++y) {
    for (int x = std::max(0, area.x); x < std::min(width_, area.x + area.width); ++x) {
      if (!wanted(static_cast<std::size_t>(y) * width_ + x)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Box{left, top, right - left + 1, bottom - top + 1};
}

std::optional<Box> ScreenImage::find(const std::string& colour) const {
  const unsigned wanted = parse(colour);
  return bounding_box(Box{0, 0, width_, height_}, [&](std::size_t i) { return pixels_[i] == wanted; });
}

std::optional<Box> ScreenImage::find_other_than(const Box& area, const std::string& colour) const {
  const unsigned other = parse(colour);
  return bounding_box(area, [&](std::size_t i) { return pixels_[i] != other; });
}

std::optional<Box> ScreenImage::find_changed_since(const ScreenImage& before, const Box& area, const Box& except) const {
  if (before.width_ != width_ || before.height_ != height_) return Box{0, 0, width_, height_};
  return bounding_box(area, [&](std::size_t i) {
    const int x = static_cast<int>(i % width_);
    const int y = static_cast<int>(i / width_);
    const bool excepted = x >= except.x && x < except.x + except.width && y >= except.y && y < except.y + except.height;
    return !excepted && pixels_[i] != before.pixels_[i];
  });
}

int ScreenImage::count(const Box& box, const std::string& colour) const {
  const unsigned wanted = parse(colour);
  int n = 0;
  for (int y = std::max(0, box.y); y < std::min(height_, box.y + box.height); ++y)
    for (int x = std::max(0, box.x); x < std::min(width_, box.x + box.width); ++x)
      if (pixels_[static_cast<std::size_t>(y) * width_ + x] == wanted) ++n;
  return n;
}

std::string describe(const std::optional<Box>& box) {
  if (!box) return "nothing";
  return std::to_string(box->width) + "x" + std::to_string(box->height) + " at " + std::to_string(box->x) + "," +
         std::to_string(box->y);
}

}  // namespace corvantel::test
