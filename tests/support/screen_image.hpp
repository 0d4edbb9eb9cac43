#pragma once
// A screenshot read into memory, for tests that look for what was drawn where.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvantel::test {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
};

class ScreenImage {
 public:
  // None when the file cannot be read as an image.
  static std::optional<ScreenImage> load(const std::filesystem::path& png);
  // The whole test display as it is now, read straight from the X server (much quicker than a
  // screenshot file, so a test can poll it); none without a display.
  static std::optional<ScreenImage> capture();
  // Writes the image as a PNG under the build's test-output folder, for a person to look at.
  void save(const std::string& name) const;

  int width() const { return width_; }
  int height() const { return height_; }
  // "#RRGGBB"; empty outside the image.
  std::string colour(int x, int y) const;
  // The smallest box holding every pixel of exactly this colour; none when there is none.
  std::optional<Box> find(const std::string& colour) const;
  // The smallest box holding every pixel of `area` of any other colour than this one; none when
  // the whole area has it.
  std::optional<Box> find_other_than(const Box& area, const std::string& colour) const;
  // The smallest box holding every pixel of `area`, outside `except`, that differs from the same
  // pixel of `before` (an image of the same display); none when that is all as it was.
  std::optional<Box> find_changed_since(const ScreenImage& before, const Box& area, const Box& except = {}) const;
  // How many pixels of the box have exactly this colour.
  int count(const Box& box, const std::string& colour) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<unsigned> pixels_;  // 0xRRGGBB, row by row
  static std::optional<ScreenImage> from_pixbuf(void* pixbuf);
  // The smallest box holding the pixels of `area` (cut to the image) for whose index in pixels_
  // `wanted` holds.
  std::optional<Box> bounding_box(const Box& area, const std::function<bool(std::size_t)>& wanted) const;
};

std::string describe(const std::optional<Box>& box);

}  // namespace corvantel::test
