#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace win {

// One GRPICONDIRENTRY of an RT_GROUP_ICON resource; width and height 0 in the
// bytes mean 256.
struct IconGroupEntry {
  int width, height, colorCount, planes, bitCount;
  std::uint32_t bytesInRes;
  int id;  // the RT_ICON resource holding this image
};

// Throws std::runtime_error when the directory is malformed.
std::vector<IconGroupEntry> ParseIconGroup(std::span<const std::uint8_t> bytes);

struct DecodedIcon {
  int width, height;
  // Row-major, top row first, 0xAARRGGBB; alpha 0 where the AND mask is 1.
  std::vector<std::uint32_t> argb;
};

// Decodes an RT_ICON image: BITMAPINFOHEADER with a doubled height, a palette,
// the 1, 4 or 8 bpp colour bitmap, then the 1 bpp AND mask, both bottom-up
// with rows padded to 4 bytes. Throws std::runtime_error on anything else.
DecodedIcon DecodeIconImage(std::span<const std::uint8_t> bytes);

}  // namespace win
