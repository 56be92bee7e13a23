/*
 * Tests the built-in icon group 128 and its two icon images, and the parsers that read them. The
 * group directory, BITMAPINFOHEADER, palette and mask are checked on the raw bytes. The decoded
 * pixels are then checked by colour, by region and by row order. Hand-built 1-bit and 8-bit images
 * test padding, masking and palettes that the built-in images don't use. Edited or truncated
 * copies must throw a runtime_error whose message contains a given reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/icon_image.h"
#include "resources/resource_writer.h"
#include "resources/resources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the span into a vector so that tests can edit the copy.
Bytes Copy(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

std::uint32_t DwordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The top byte is widened because int promotion would make a left shift of 24 overflow for bytes
  // of 0x80 and above.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Little-endian write of four bytes starting at at.
void PutDword(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The decoder's output is 0xAARRGGBB; each of these colours is opaque.
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kCyan = 0xFF00FFFF;

TEST(IconGroup128, Bytes) {
  auto bytes = resources::IconGroup128();
  // A 6-byte header and then one 14-byte entry for each image. The entries start at 6 and 20, and
  // bReserved is byte 3 of each.
  ASSERT_EQ(bytes.size(), 6u + 2 * 14);
  EXPECT_EQ(WordAt(bytes, 0), 0);  // idReserved
  EXPECT_EQ(WordAt(bytes, 2), 1);  // idType
  EXPECT_EQ(WordAt(bytes, 4), 2);  // idCount
  EXPECT_EQ(bytes[6 + 3], 0);      // bReserved of each entry
  EXPECT_EQ(bytes[20 + 3], 0);
}

TEST(IconGroup128, Entries) {
  std::vector<win::IconGroupEntry> entries = win::ParseIconGroup(resources::IconGroup128());
  ASSERT_EQ(entries.size(), 2u);
  struct Expected {
    int side;
    std::uint32_t bytesInRes;
    int id;
  };
  // Sizes come from 40 header bytes, a 64-byte palette, the 4-bit pixels and a 1-bit mask whose
  // rows pad to 4 bytes. For 32 pixels that is 40 + 64 + 512 + 128 = 744; for 16 it is 40 + 64 +
  // 128 + 64 = 296.
  const Expected expected[] = {{32, 744, 1}, {16, 296, 2}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].width, expected[i].side);
    EXPECT_EQ(entries[i].height, expected[i].side);
    EXPECT_EQ(entries[i].colorCount, 16);
    EXPECT_EQ(entries[i].planes, 1);
    EXPECT_EQ(entries[i].bitCount, 4);
    EXPECT_EQ(entries[i].bytesInRes, expected[i].bytesInRes);
    EXPECT_EQ(entries[i].id, expected[i].id);
    // Each directory entry's byte count must equal the real length of the image it names.
    EXPECT_EQ(resources::IconImage(expected[i].id).size(), expected[i].bytesInRes);
  }
}

// Only ids 1 and 2 hold images; 0, 3 and the group's own id 128 give an empty span.
TEST(Icon128Images, UnknownIdsAreEmpty) {
  EXPECT_TRUE(resources::IconImage(0).empty());
  EXPECT_TRUE(resources::IconImage(3).empty());
  EXPECT_TRUE(resources::IconImage(128).empty());
}

struct ImageCase {
  int id;
  int side;
  std::size_t size;
  std::uint32_t sizeImage;
};

// sizeImage is side × side / 2 bytes, since each pixel takes 4 bits: 512 for 32 and 128 for 16.
const ImageCase kImages[] = {{1, 32, 744, 512}, {2, 16, 296, 128}};

TEST(Icon128Images, BitmapInfoHeader) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.side);
    auto bytes = resources::IconImage(c.id);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(DwordAt(bytes, 0), 40u);                                       // biSize
    EXPECT_EQ(DwordAt(bytes, 4), static_cast<std::uint32_t>(c.side));        // biWidth
    // The height is twice the side because an icon image stores its colour bitmap and its mask one
    // above the other.
    EXPECT_EQ(DwordAt(bytes, 8), static_cast<std::uint32_t>(2 * c.side));    // biHeight
    EXPECT_EQ(WordAt(bytes, 12), 1);                                         // biPlanes
    EXPECT_EQ(WordAt(bytes, 14), 4);                                         // biBitCount
    EXPECT_EQ(DwordAt(bytes, 16), 0u);                                       // biCompression
    EXPECT_EQ(DwordAt(bytes, 20), c.sizeImage);                              // biSizeImage
    // The pixels-per-metre fields, biClrUsed and biClrImportant are all zero. A zero biClrUsed
    // lets a 4-bit image use the full 16-entry palette.
    for (std::size_t at : {24, 28, 32, 36}) EXPECT_EQ(DwordAt(bytes, at), 0u) << "offset " << at;
  }
}

TEST(Icon128Images, PaletteIsTheSixteenStandardColours) {
  // Each row is in RGBQUAD order: blue, green, red, reserved. So entry 1, {0x00, 0x00, 0x80}, is
  // dark red.
  const std::uint8_t kBgr0[16][4] = {
      {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
      {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
      {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
      {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
  };
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.side);
    auto bytes = resources::IconImage(c.id);
    ASSERT_EQ(bytes.size(), c.size);
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes[40 + 4 * i + k], kBgr0[i][k]) << "colour " << i << " byte " << k;
    }
  }
}

TEST(Icon128Images, MaskIsAllZero) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.side);
    auto bytes = resources::IconImage(c.id);
    ASSERT_EQ(bytes.size(), c.size);
    // The mask follows the header, palette and colour bits; for side 32 it starts at 40 + 64 + 512
    // = 616.
    std::size_t maskStart = 40 + 64 + c.sizeImage;
    std::size_t maskSize = static_cast<std::size_t>(c.side) * 4;  // rows of up to 32 pixels pad to 4 bytes
    ASSERT_EQ(maskStart + maskSize, bytes.size());
    // A zero mask bit marks a pixel as opaque, which matches the opaque colours the decode tests
    // expect.
    EXPECT_TRUE(std::all_of(bytes.begin() + maskStart, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

TEST(Icon128Images, DecodesToCubesOnBlue) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.side);
    win::DecodedIcon icon = win::DecodeIconImage(resources::IconImage(c.id));
    ASSERT_EQ(icon.width, c.side);
    ASSERT_EQ(icon.height, c.side);
    ASSERT_EQ(icon.argb.size(), static_cast<std::size_t>(c.side * c.side));
    // argb is row-major with y = 0 at the top, so a pixel is at y × side + x.
    auto at = [&](int x, int y) { return icon.argb[static_cast<std::size_t>(y * c.side + x)]; };
    EXPECT_EQ(at(0, 0), kBlue);
    EXPECT_EQ(at(c.side - 1, 0), kBlue);
    EXPECT_EQ(at(0, c.side - 1), kBlue);
    EXPECT_EQ(at(c.side - 1, c.side - 1), kBlue);
    // The whole image must use exactly these four colours, no more and no fewer.
    std::set<std::uint32_t> colours(icon.argb.begin(), icon.argb.end());
    EXPECT_EQ(colours, (std::set<std::uint32_t>{kBlue, kBlack, kWhite, kCyan}));
  }
}

// Where each colour lies: the ground is blue, each cube's front and side
// are black, and its top is white carrying a cyan letter.
TEST(Icon128Images, ColoursByRegion) {
  enum class Kind { Ground, Body, Top };
  struct Region {
    int id;
    const char* what;
    // Both corners are inclusive, so a region from 0 to 31 covers all 32 columns.
    int left, top, right, bottom;  // inclusive
    Kind kind;
  };
  const Region regions[] = {
      {1, "ground above", 0, 0, 31, 0, Kind::Ground},
      {1, "ground between the rows", 0, 15, 31, 16, Kind::Ground},
      {1, "ground below", 0, 31, 31, 31, Kind::Ground},
      {1, "ground left", 0, 0, 1, 31, Kind::Ground},
      {1, "ground right", 31, 0, 31, 31, Kind::Ground},
      {1, "M top", 13, 2, 18, 6, Kind::Top},
      {1, "M front", 9, 8, 18, 14, Kind::Body},
      {1, "M side", 19, 8, 20, 10, Kind::Body},
      {1, "F top", 6, 18, 11, 22, Kind::Top},
      {1, "F front", 2, 24, 11, 30, Kind::Body},
      {1, "F side", 12, 24, 13, 26, Kind::Body},
      {1, "C top", 21, 18, 26, 22, Kind::Top},
      {1, "C front", 17, 24, 26, 30, Kind::Body},
      {1, "C side", 27, 24, 28, 26, Kind::Body},
      {2, "ground above", 0, 0, 15, 0, Kind::Ground},
      {2, "ground below", 0, 15, 15, 15, Kind::Ground},
      {2, "ground right", 15, 0, 15, 15, Kind::Ground},
      {2, "ground left of M", 0, 5, 3, 7, Kind::Ground},
      {2, "M top", 5, 2, 9, 4, Kind::Top},
      {2, "M front", 4, 5, 9, 7, Kind::Body},
      {2, "M side", 10, 3, 10, 6, Kind::Body},
      {2, "F top", 2, 9, 5, 11, Kind::Top},
      {2, "F front", 0, 12, 5, 14, Kind::Body},
      {2, "F side", 6, 10, 6, 13, Kind::Body},
      {2, "C top", 10, 9, 13, 11, Kind::Top},
      {2, "C front", 8, 12, 13, 14, Kind::Body},
      {2, "C side", 14, 10, 14, 13, Kind::Body},
  };
  for (const Region& r : regions) {
    // Names the region and the image side, because the same names appear for both images.
    SCOPED_TRACE(testing::Message() << r.what << " at " << (r.id == 1 ? 32 : 16));
    win::DecodedIcon icon = win::DecodeIconImage(resources::IconImage(r.id));
    std::set<std::uint32_t> colours;
    // Collects every colour inside the inclusive rectangle, so a region passes only if it holds
    // exactly its expected colours.
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) colours.insert(icon.argb[static_cast<std::size_t>(y * icon.width + x)]);
    switch (r.kind) {
      case Kind::Ground:
        EXPECT_EQ(colours, std::set<std::uint32_t>{kBlue});
        break;
      case Kind::Body:
        EXPECT_EQ(colours, std::set<std::uint32_t>{kBlack});
        break;
      case Kind::Top:
        // Set equality means each top must hold both white and its cyan letter.
        EXPECT_EQ(colours, (std::set<std::uint32_t>{kWhite, kCyan}));
        break;
    }
  }
}

// The cubes' black fronts are below their white tops: catches a decoder (or
// encoder) that gets the bottom-up row order wrong.
TEST(Icon128Images, TopsAreAboveFronts) {
  win::DecodedIcon icon = win::DecodeIconImage(resources::IconImage(1));
  // Scans from the top row down and returns the first row holding the colour, or -1 if no row
  // does.
  auto firstRowWith = [&](std::uint32_t colour) {
    for (int y = 0; y < icon.height; ++y) {
      for (int x = 0; x < icon.width; ++x) {
        if (icon.argb[static_cast<std::size_t>(y * icon.width + x)] == colour) return y;
      }
    }
    return -1;
  };
  EXPECT_LT(firstRowWith(kWhite), firstRowWith(kBlack));
}

// A hand-made image: width 3 (so rows need padding), two palette entries,
// 1 bpp, bottom-up, with one masked pixel.
Bytes TinyOneBitImage() {
  // Header: width 3, and a height of 4 that covers two colour rows plus the mask. Then 1 plane, 1
  // bit per pixel, no compression, and biClrUsed 2, followed by the two palette entries.
  resources::ResourceWriter<256> out;
  out.Dword(40);
  out.Long(3);
  out.Long(4);  // two rows
  out.Word(1);
  out.Word(1);
  out.Dword(0);
  out.Dword(0);
  out.Long(0);
  out.Long(0);
  out.Dword(2);  // biClrUsed
  out.Dword(0);
  out.Dword(0x00112233);
  out.Dword(0x00AABBCC);
  // Rows are stored bottom-up, and each 3-pixel row pads to one dword. The dword is written
  // little-endian, so its low byte comes first and its top three bits are the pixels from left to
  // right.
  out.Dword(0b011'00000u);  // bottom row: colours 0 1 1 (first byte is the leftmost pixel)
  out.Dword(0b100'00000u);  // top row: colours 1 0 0
  out.Dword(0);             // bottom row mask
  // A set mask bit makes that pixel transparent. The decoder keeps its colour with alpha 0, hence
  // 0x00112233 below.
  out.Dword(0b010'00000u);  // top row mask: middle pixel transparent
  auto bytes = out.bytes();
  return {bytes.begin(), bytes.end()};
}

TEST(DecodeIconImage, OneBitWithMaskAndPadding) {
  win::DecodedIcon icon = win::DecodeIconImage(TinyOneBitImage());
  ASSERT_EQ(icon.width, 3);
  ASSERT_EQ(icon.height, 2);
  // The top row, stored second, is indices 1 0 0, which gives AABBCC, 112233, 112233. The middle
  // pixel's alpha becomes 0 from the mask.
  const std::vector<std::uint32_t> expected = {
      0xFFAABBCC, 0x00112233, 0xFF112233,  // top row
      0xFF112233, 0xFFAABBCC, 0xFFAABBCC,
  };
  EXPECT_EQ(icon.argb, expected);
}

TEST(DecodeIconImage, EightBit) {
  // Width 2, and a height of 2 that covers one colour row plus its mask. 8 bits per pixel,
  // biSizeImage 4, and a palette of 3 entries.
  resources::ResourceWriter<256> out;
  out.Dword(40);
  out.Long(2);
  out.Long(2);  // one row
  out.Word(1);
  out.Word(8);
  out.Dword(0);
  out.Dword(4);
  out.Long(0);
  out.Long(0);
  out.Dword(3);
  out.Dword(0);
  out.Dword(0x00000001);
  out.Dword(0x00000002);
  out.Dword(0x00FEDCBA);
  // Indices 2 and 0, padded with two zero bytes to a full dword row. The final dword is the 1-bit
  // mask row, also padded to 4 bytes.
  out.Byte(2);
  out.Byte(0);
  out.Zeros(2);
  out.Dword(0);
  win::DecodedIcon icon = win::DecodeIconImage(out.bytes());
  // Index 2 maps to 0xFEDCBA and index 0 to 0x000001, each made opaque.
  EXPECT_EQ(icon.argb, (std::vector<std::uint32_t>{0xFFFEDCBA, 0xFF000001}));
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  const char* reason;  // expected somewhere in the message
};

template <class Edit>
Bytes Edited(Bytes bytes, Edit edit) {
  edit(bytes);
  return bytes;
}

Bytes Image32() { return Copy(resources::IconImage(1)); }

Bytes Image32TruncatedAt(std::size_t size) {
  Bytes bytes = Image32();
  bytes.resize(size);
  return bytes;
}

// Passes only if parse throws a runtime_error whose message contains c.reason; returning normally
// is recorded as a failure.
void Expect(const MalformedCase& c, auto parse) {
  SCOPED_TRACE(c.name);
  try {
    parse(c.bytes);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
  }
}

TEST(DecodeIconImage, RejectsMalformedImages) {
  // Header offsets used below: 0 biSize, 4 width, 8 height, 12 planes, 14 bit count, 16
  // compression, 32 biClrUsed. The 743-byte case shows the full 744-byte size is worked out from
  // the header before any pixel is read. A biClrUsed of 12 is accepted as a size, but the image
  // uses indices past 11. The last case is the 8-byte PNG signature.
  const MalformedCase cases[] = {
      {"empty", {}, "truncated BITMAPINFOHEADER"},
      {"in the header", Image32TruncatedAt(39), "truncated BITMAPINFOHEADER"},
      {"in the palette", Image32TruncatedAt(60), "truncated"},
      {"in the colour bitmap", Image32TruncatedAt(300), "truncated"},
      {"last mask byte missing", Image32TruncatedAt(743), "needs 744 bytes, have 743"},
      {"header size too small", Edited(Image32(), [](Bytes& b) { PutDword(b, 0, 12); }), "header size 12"},
      {"header size past the end", Edited(Image32(), [](Bytes& b) { PutDword(b, 0, 1000); }), "header size 1000"},
      {"zero width", Edited(Image32(), [](Bytes& b) { PutDword(b, 4, 0); }), "width 0"},
      {"huge width", Edited(Image32(), [](Bytes& b) { PutDword(b, 4, 0x7FFFFFFF); }), "width 2147483647"},
      {"odd height", Edited(Image32(), [](Bytes& b) { PutDword(b, 8, 33); }), "height 33"},
      {"top-down height", Edited(Image32(), [](Bytes& b) { PutDword(b, 8, static_cast<std::uint32_t>(-64)); }),
       "height -64"},
      {"two planes", Edited(Image32(), [](Bytes& b) { b[12] = 2; }), "2 planes"},
      {"24 bpp", Edited(Image32(), [](Bytes& b) { b[14] = 24; }), "24 bits per pixel"},
      {"RLE compression", Edited(Image32(), [](Bytes& b) { PutDword(b, 16, 2); }), "compression 2"},
      {"palette larger than the depth", Edited(Image32(), [](Bytes& b) { PutDword(b, 32, 17); }),
       "17 palette entries"},
      {"colour index past a short palette", Edited(Image32(), [](Bytes& b) { PutDword(b, 32, 12); }),
       "of a 12-colour palette"},
      {"PNG image", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "PNG"},
  };
  for (const MalformedCase& c : cases) Expect(c, [](const Bytes& b) { win::DecodeIconImage(b); });
}

TEST(ParseIconGroup, RejectsMalformedGroups) {
  Bytes group = Copy(resources::IconGroup128());
  // Offsets: 0 idReserved, 2 idType, 4 idCount. 2 entries need 6 + 2 × 14 = 34 bytes, and 3 need
  // 48.
  const MalformedCase cases[] = {
      {"empty", {}, "truncated header"},
      {"in the header", Bytes(group.begin(), group.begin() + 5), "truncated header"},
      {"in the last entry", Bytes(group.begin(), group.end() - 1), "2 entries need 34 bytes, have 33"},
      {"more entries than present", Edited(group, [](Bytes& b) { b[4] = 3; }), "3 entries need 48 bytes"},
      {"reserved set", Edited(group, [](Bytes& b) { b[0] = 1; }), "reserved field is 1"},
      {"cursor group", Edited(group, [](Bytes& b) { b[2] = 2; }), "type 2"},
  };
  for (const MalformedCase& c : cases) Expect(c, [](const Bytes& b) { win::ParseIconGroup(b); });
}

TEST(ParseIconGroup, ZeroSideMeans256) {
  Bytes group = Copy(resources::IconGroup128());
  // Bytes 6 and 7 are the first entry's width and height; in the icon format a zero there stands
  // for 256.
  group[6] = 0;
  group[7] = 0;
  std::vector<win::IconGroupEntry> entries = win::ParseIconGroup(group);
  EXPECT_EQ(entries[0].width, 256);
  EXPECT_EQ(entries[0].height, 256);
}

}  // namespace
