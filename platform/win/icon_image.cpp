/*
 * Parses icon resources: an RT_GROUP_ICON directory into entries, and an RT_ICON paletted bitmap
 * into top-down 0xAARRGGBB pixels. Fields are read little-endian through Word and Dword, only
 * after a length check. Every failure throws through Fail, prefixed with the structure's name.
 * DecodeIconImage validates the header, works out where the palette, colour rows and mask rows
 * lie, and checks that whole extent before touching pixels. After that, the only per-pixel check
 * left is the palette index.
 */
#include "platform/win/icon_image.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace win {
namespace {

constexpr std::size_t kGroupHeaderSize = 6;
constexpr std::size_t kGroupEntrySize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr int kMaxIconSide = 256;

// Fail("icon group", "type 2 is not an icon (1)") throws "icon group: type 2 is not an icon (1)".
[[noreturn]] void Fail(std::string_view what, const std::string& reason) {
  throw std::runtime_error(std::string(what) + ": " + reason);
}

// Callers check the length first; these only assemble little-endian values.
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The bytes 0x34, 0x12 give 0x1234.
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Dword(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The bytes 0x78, 0x56, 0x34, 0x12 give 0x12345678.
  return Word(bytes, at) | std::uint32_t{Word(bytes, at + 2)} << 16;
}

// Bitmap rows are padded to whole DWORDs.
std::size_t RowStride(int width, int bitsPerPixel) {
  // Width 20 at 4 bpp is 80 bits, so (80 + 31) / 32 * 4 = 12 bytes; its 1 bpp mask row is 4 bytes.
  return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

int PixelIndex(const std::uint8_t* row, int x, int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      // Packed pixels are read most significant bits first. At 1 bpp, x = 10 is bit 5 of byte 1.
      // At 4 bpp, an even x takes the high nibble. Any other depth reads one byte per pixel, which
      // covers 8 bpp.
      return row[x / 8] >> (7 - x % 8) & 1;
    case 4:
      return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    default:
      return row[x];
  }
}

}  // namespace

std::vector<IconGroupEntry> ParseIconGroup(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kWhat = "icon group";
  if (bytes.size() < kGroupHeaderSize) {
    Fail(kWhat, "truncated header (" + std::to_string(bytes.size()) + " bytes)");
  }
  if (std::uint16_t reserved = Word(bytes, 0); reserved != 0) {
    Fail(kWhat, "reserved field is " + std::to_string(reserved) + ", expected 0");
  }
  if (std::uint16_t type = Word(bytes, 2); type != 1) {
    Fail(kWhat, "type " + std::to_string(type) + " is not an icon (1)");
  }
  std::size_t count = Word(bytes, 4);
  // Three entries need 6 + 3 * 14 = 48 bytes. count is at most 65535, so this cannot overflow.
  std::size_t needed = kGroupHeaderSize + count * kGroupEntrySize;
  if (bytes.size() < needed) {
    Fail(kWhat, std::to_string(count) + " entries need " + std::to_string(needed) + " bytes, have " +
                    std::to_string(bytes.size()));
  }
  std::vector<IconGroupEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = kGroupHeaderSize + i * kGroupEntrySize;
    // A one-byte side cannot say 256, so the format stores 0 for it.
    auto side = [](std::uint8_t stored) { return stored == 0 ? kMaxIconSide : int{stored}; };
    entries.push_back({
        .width = side(bytes[at]),
        .height = side(bytes[at + 1]),
        .colorCount = bytes[at + 2],
        // bytes[at + 3] is reserved; files in the wild put anything there.
        .planes = Word(bytes, at + 4),
        .bitCount = Word(bytes, at + 6),
        .bytesInRes = Dword(bytes, at + 8),
        .id = Word(bytes, at + 12),
    });
  }
  return entries;
}

DecodedIcon DecodeIconImage(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kWhat = "icon image";
  constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
  // A PNG-compressed image is detected by its first four bytes and refused outright, before the
  // bitmap header checks.
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kPngSignature)) {
    Fail(kWhat, "PNG-compressed images are not supported");
  }
  if (bytes.size() < kInfoHeaderSize) {
    Fail(kWhat, "truncated BITMAPINFOHEADER (" + std::to_string(bytes.size()) + " bytes)");
  }
  std::uint32_t headerSize = Dword(bytes, 0);
  // A header longer than 40 bytes is accepted; the palette starts after however many bytes it
  // claims.
  if (headerSize < kInfoHeaderSize || headerSize > bytes.size()) {
    Fail(kWhat, "header size " + std::to_string(headerSize) + " does not fit in " + std::to_string(bytes.size()) +
                    " bytes");
  }
  auto width = static_cast<std::int32_t>(Dword(bytes, 4));
  auto doubledHeight = static_cast<std::int32_t>(Dword(bytes, 8));
  if (width <= 0 || width > kMaxIconSide) Fail(kWhat, "width " + std::to_string(width) + " out of range");
  // The stored height covers the colour bitmap and the mask stacked together.
  if (doubledHeight <= 0 || doubledHeight % 2 != 0 || doubledHeight / 2 > kMaxIconSide) {
    Fail(kWhat, "height " + std::to_string(doubledHeight) + " is not twice a height of 1 to 256");
  }
  int height = doubledHeight / 2;
  if (std::uint16_t planes = Word(bytes, 12); planes != 1) {
    Fail(kWhat, std::to_string(planes) + " planes, expected 1");
  }
  int bitsPerPixel = Word(bytes, 14);
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) {
    Fail(kWhat, std::to_string(bitsPerPixel) + " bits per pixel is not supported");
  }
  if (std::uint32_t compression = Dword(bytes, 16); compression != 0) {
    Fail(kWhat, "compression " + std::to_string(compression) + " is not supported");
  }
  // Gives 2, 16 or 256 palette entries for 1, 4 or 8 bpp.
  std::uint32_t maxColours = 1u << bitsPerPixel;
  std::uint32_t coloursUsed = Dword(bytes, 32);
  if (coloursUsed > maxColours) {
    Fail(kWhat, std::to_string(coloursUsed) + " palette entries for " + std::to_string(bitsPerPixel) + " bpp");
  }
  // A stored count of 0 means a full palette.
  std::size_t paletteSize = coloursUsed != 0 ? coloursUsed : maxColours;

  std::size_t paletteAt = headerSize;
  std::size_t colourAt = paletteAt + paletteSize * 4;
  std::size_t colourStride = RowStride(width, bitsPerPixel);
  std::size_t maskAt = colourAt + colourStride * height;
  std::size_t maskStride = RowStride(width, 1);
  // For a 32x32 image at 4 bpp with a 40-byte header: a 64-byte palette at 40, colour rows at 104
  // with stride 16, mask at 616 with stride 4, so needed = 616 + 128 = 744. Sides are at most 256,
  // the palette at most 256 entries and the header within the buffer, so these sums cannot
  // overflow.
  std::size_t needed = maskAt + maskStride * height;
  if (bytes.size() < needed) {
    Fail(kWhat, "truncated: a " + std::to_string(width) + "x" + std::to_string(height) + " image at " +
                    std::to_string(bitsPerPixel) + " bpp needs " + std::to_string(needed) + " bytes, have " +
                    std::to_string(bytes.size()));
  }

  // Indices past a short palette are rejected in the pixel loop rather than read.
  std::vector<std::uint32_t> palette(paletteSize);
  for (std::size_t i = 0; i < paletteSize; ++i) {
    // RGBQUAD is blue, green, red, reserved: read as a DWORD it is already 0x00RRGGBB.
    palette[i] = Dword(bytes, paletteAt + i * 4) & 0x00FFFFFF;
  }

  DecodedIcon icon{.width = width, .height = height, .argb = {}};
  icon.argb.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Bottom-up: the first stored row is the bottom of the picture.
    std::size_t storedRow = static_cast<std::size_t>(height - 1 - y);
    // For y = 0 this reads stored row height - 1.
    const std::uint8_t* colourRow = bytes.data() + colourAt + storedRow * colourStride;
    const std::uint8_t* maskRow = bytes.data() + maskAt + storedRow * maskStride;
    for (int x = 0; x < width; ++x) {
      auto index = static_cast<std::size_t>(PixelIndex(colourRow, x, bitsPerPixel));
      // Only possible when coloursUsed is below the depth's maximum, e.g. index 9 with a 4-entry 4
      // bpp palette.
      if (index >= paletteSize) {
        Fail(kWhat, "pixel " + std::to_string(x) + "," + std::to_string(y) + " uses colour " + std::to_string(index) +
                        " of a " + std::to_string(paletteSize) + "-colour palette");
      }
      bool transparent = PixelIndex(maskRow, x, 1) != 0;
      // A mask bit of 1 keeps the colour but gives alpha 0. Palette entry 0x00FF0000 with mask 0
      // becomes 0xFFFF0000.
      icon.argb.push_back(palette[index] | (transparent ? 0u : 0xFF000000u));
    }
  }
  return icon;
}

}  // namespace win
