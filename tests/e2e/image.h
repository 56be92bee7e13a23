// Pixels read back from the screen, as 0xRRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
  return static_cast<Rgb>(r) << 16 | static_cast<Rgb>(g) << 8 | static_cast<Rgb>(b);
}
std::string RgbText(Rgb colour);  // "rgb(200,150,100)"

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  Image() = default;
  Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void Set(int x, int y, Rgb colour) {
    if (Inside(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = colour;
  }
  Image Crop(const Rect& area) const;
};

// Whether `pattern` occurs in `image` pixel for pixel.
bool Find(const Image& image, const Image& pattern);

// Writes the image as an 8-bit RGB PNG (stored, uncompressed blocks).
bool WritePng(const Image& image, const std::string& path);

}  // namespace e2e
