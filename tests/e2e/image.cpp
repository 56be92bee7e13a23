/*
 * Small image helpers for the tests: colour text, cropping, exact pattern search, and a PNG writer
 * that needs no image or compression library. WritePng lays the pixels out as filtered rows, wraps
 * them in a zlib stream of stored blocks, and frames each part as a checksummed PNG chunk.
 */
#include "tests/e2e/image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace e2e {

// Colours are packed as red, green and blue bytes from high to low, so MakeRgb(200, 150, 100)
// prints as rgb(200,150,100).
std::string RgbText(Rgb colour) {
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
  return text;
}

// Parts of the area that lie outside this image stay 0 in the result instead of failing.
Image Image::Crop(const Rect& area) const {
  Image out(area.width(), area.height(), 0);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      if (Inside(area.left + x, area.top + y)) out.Set(x, y, At(area.left + x, area.top + y));
  return out;
}

// Tries every placement where the pattern fits wholly inside the image; an empty pattern never
// matches.
bool Find(const Image& image, const Image& pattern) {
  if (pattern.width == 0 || pattern.height == 0) return false;
  for (int y = 0; y + pattern.height <= image.height; ++y) {
    for (int x = 0; x + pattern.width <= image.width; ++x) {
      bool same = true;
      for (int row = 0; same && row < pattern.height; ++row)
        for (int column = 0; same && column < pattern.width; ++column)
          same = image.At(x + column, y + row) == pattern.At(column, row);
      if (same) return true;
    }
  }
  return false;
}

namespace {

// The CRC-32 that PNG chunks carry, computed from a table built once on first use.
std::uint32_t Crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

// A chunk is its data length, then its type and data, then the CRC over type and data only.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  PutBigEndian(out, Crc32(typed));
}

// A zlib stream of stored deflate blocks: no compression library needed.
std::string StoredZlib(const std::string& raw) {
  std::string out = "\x78\x01";
  // a and b form zlib's checksum over the uncompressed bytes, written big-endian after the last
  // block.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t at = 0;
  // Blocks hold at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465; the do-while
  // still writes one empty final block when raw is empty. Each block header gives the final-block
  // flag, then the length and its complement, low byte first.
  do {
    std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    bool last = at + length == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8 & 0xFF);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>(~length >> 8 & 0xFF);
    out.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  PutBigEndian(out, b << 16 | a);
  return out;
}

}  // namespace

bool WritePng(const Image& image, const std::string& path) {
  std::string header;
  PutBigEndian(header, static_cast<std::uint32_t>(image.width));
  PutBigEndian(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  std::string raw;
  raw.reserve(static_cast<std::size_t>(image.height) * (1 + 3 * image.width));
  for (int y = 0; y < image.height; ++y) {
    // Each scanline starts with a filter byte of 0, so a row takes 1 + 3 × width bytes.
    raw += '\0';  // filter: none
    for (int x = 0; x < image.width; ++x) {
      Rgb c = image.At(x, y);
      raw += static_cast<char>(c >> 16 & 0xFF);
      raw += static_cast<char>(c >> 8 & 0xFF);
      raw += static_cast<char>(c & 0xFF);
    }
  }
  std::string png = "\x89PNG\r\n\x1A\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", "");
  // Writing to a .part file and then renaming it makes the finished PNG appear at path in one
  // step; returns false when the write or the rename fails.
  std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << png;
    if (!out) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace e2e
