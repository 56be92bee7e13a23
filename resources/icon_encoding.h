#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "resources/resource_writer.h"

namespace resources {

// The 16 standard Windows colours in their usual order, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kStandardPalette = {
    0x000000,  // black
    0x800000,  // dark red
    0x008000,  // dark green
    0x808000,  // dark yellow
    0x000080,  // dark blue
    0x800080,  // dark magenta
    0x008080,  // dark cyan
    0xC0C0C0,  // light grey
    0x808080,  // dark grey
    0xFF0000,  // red
    0x00FF00,  // green
    0xFFFF00,  // yellow
    0x0000FF,  // blue
    0xFF00FF,  // magenta
    0x00FFFF,  // cyan
    0xFFFFFF,  // white
};

constexpr std::size_t kBitmapInfoHeaderSize = 40;

// Bitmap rows are padded to whole DWORDs.
constexpr std::size_t BitmapRowBytes(std::size_t width, std::size_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

constexpr std::size_t FourBitIconImageSize(std::size_t side) {
  return kBitmapInfoHeaderSize + kStandardPalette.size() * 4 + side * BitmapRowBytes(side, 4) +
         side * BitmapRowBytes(side, 1);
}

// Turns one character of pixel art into a palette index; throws (failing the
// build) on a character it does not know.
using ArtLegend = std::uint8_t (*)(char);

// An RT_ICON image: BITMAPINFOHEADER, the standard palette, the 4 bpp colour
// bitmap, then an all-zero AND mask (every pixel opaque). art is the picture
// top row first, one palette character per pixel.
template <std::size_t Side>
constexpr ResourceWriter<FourBitIconImageSize(Side)> EncodeFourBitIconImage(
    const std::array<std::string_view, Side>& art, ArtLegend legend) {
  for (std::string_view line : art) {
    if (line.size() != Side) throw std::logic_error("icon art rows must be as long as the icon is tall");
  }
  constexpr auto kSide = static_cast<std::int32_t>(Side);
  constexpr auto kColourBytes = static_cast<std::uint32_t>(Side * BitmapRowBytes(Side, 4));
  ResourceWriter<FourBitIconImageSize(Side)> out;
  out.Dword(kBitmapInfoHeaderSize);  // biSize
  out.Long(kSide);                   // biWidth
  out.Long(2 * kSide);               // biHeight: the colour bitmap and the mask together
  out.Word(1);                       // biPlanes
  out.Word(4);                       // biBitCount
  out.Dword(0);                      // biCompression: BI_RGB
  out.Dword(kColourBytes);           // biSizeImage: the colour bitmap alone
  out.Long(0);                       // biXPelsPerMeter
  out.Long(0);                       // biYPelsPerMeter
  out.Dword(0);                      // biClrUsed: all 16
  out.Dword(0);                      // biClrImportant
  for (std::uint32_t rgb : kStandardPalette) {  // RGBQUAD: blue, green, red, reserved
    out.Byte(static_cast<std::uint8_t>(rgb));
    out.Byte(static_cast<std::uint8_t>(rgb >> 8));
    out.Byte(static_cast<std::uint8_t>(rgb >> 16));
    out.Byte(0);
  }
  for (std::size_t row = Side; row-- > 0;) {  // bottom-up
    for (std::size_t x = 0; x < Side; x += 2) {
      std::uint8_t left = legend(art[row][x]);
      std::uint8_t right = x + 1 < Side ? legend(art[row][x + 1]) : 0;
      out.Byte(static_cast<std::uint8_t>(left << 4 | right));
    }
    out.Zeros(BitmapRowBytes(Side, 4) - (Side + 1) / 2);
  }
  out.Zeros(Side * BitmapRowBytes(Side, 1));
  return out;
}

// One GRPICONDIRENTRY, field for field.
struct IconGroupEntrySource {
  std::uint8_t width, height, colorCount, reserved;
  std::uint16_t planes, bitCount;
  std::uint32_t bytesInRes;
  std::uint16_t id;
};

constexpr std::size_t IconGroupSize(std::size_t entries) { return 6 + entries * 14; }

template <std::size_t Count>
constexpr ResourceWriter<IconGroupSize(Count)> EncodeIconGroup(const std::array<IconGroupEntrySource, Count>& entries) {
  ResourceWriter<IconGroupSize(Count)> out;
  out.Word(0);      // idReserved
  out.Word(1);      // idType: icon
  out.Word(static_cast<std::uint16_t>(Count));  // idCount
  for (const IconGroupEntrySource& entry : entries) {
    out.Byte(entry.width);
    out.Byte(entry.height);
    out.Byte(entry.colorCount);
    out.Byte(entry.reserved);
    out.Word(entry.planes);
    out.Word(entry.bitCount);
    out.Dword(entry.bytesInRes);
    out.Word(entry.id);
  }
  return out;
}

}  // namespace resources
