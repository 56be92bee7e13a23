// ICON 128: three black cubes with white tops lettered M, F and C in cyan,
// on a blue ground, at 32x32 and 16x16 with 16 colours.

#include <array>
#include <stdexcept>
#include <string_view>

#include "resources/icon_encoding.h"
#include "resources/resources.h"

namespace resources {
namespace {

// One character per pixel. Spaces are the white tops so the letters stand
// out; a cube's front and side are both black.
constexpr std::uint8_t CubeArtColour(char c) {
  // EncodeFourBitIconImage calls this for each pixel during constant evaluation; the throw makes
  // any other character fail the build instead of yielding a wrong colour.
  switch (c) {
    case '.': return 12;  // blue
    case '#': return 0;   // black
    case ' ': return 15;  // white
    case '@': return 14;  // cyan
    default: throw std::logic_error("unknown colour character in icon art");
  }
}

// Rows run top to bottom, as EncodeFourBitIconImage expects, and each must be exactly 32
// characters.
constexpr std::array<std::string_view, 32> kArt32 = {
    "................................",
    "............          ..........",
    "............ @   @    ..........",
    "...........  @@ @@   #..........",
    "...........  @ @ @   #..........",
    "..........   @   @  ##..........",
    "..........   @   @  ##..........",
    ".........          ###..........",
    ".........############...........",
    ".........############...........",
    ".........############...........",
    ".........###########............",
    ".........###########............",
    ".........##########.............",
    ".........##########.............",
    "................................",
    "................................",
    ".....          .....          ..",
    "..... @@@@     .....  @@@     ..",
    "....  @       #....  @       #..",
    "....  @@@     #....  @       #..",
    "...   @      ##...   @      ##..",
    "...   @      ##...    @@@   ##..",
    "..          ###..          ###..",
    "..############...############...",
    "..############...############...",
    "..############...############...",
    "..###########....###########....",
    "..###########....###########....",
    "..##########.....##########.....",
    "..##########.....##########.....",
    "................................",
};

// The 16x16 version, drawn separately instead of scaled from the 32x32 art; each row must be
// exactly 16 characters.
constexpr std::array<std::string_view, 16> kArt16 = {
    "................",
    ".....      .....",
    ".....@@ @@ .....",
    ".... @ @ @#.....",
    ".... @   @#.....",
    "....#######.....",
    "....#######.....",
    "....######......",
    ".      ..      .",
    ". @@@  .. @@@  .",
    "  @@  #.  @   #.",
    "  @   #.  @@@ #.",
    "#######.#######.",
    "#######.#######.",
    "######..######..",
    "................",
};

constexpr auto kImage32 = EncodeFourBitIconImage(kArt32, CubeArtColour);
constexpr auto kImage16 = EncodeFourBitIconImage(kArt16, CubeArtColour);
// The sizes follow FourBitIconImageSize: 40 + 64 + 32*16 + 32*4 = 744, and 40 + 64 + 16*8 + 16*4 =
// 296.
static_assert(kImage32.size() == 744 && kImage16.size() == 296);

// The group directory lists both images. bytesInRes takes each image's real size, and id is the
// number IconImage answers to, so the two must agree.
constexpr auto kGroup128 = EncodeIconGroup<2>({{
    {.width = 32, .height = 32, .colorCount = 16, .reserved = 0, .planes = 1, .bitCount = 4,
     .bytesInRes = kImage32.size(), .id = 1},
    {.width = 16, .height = 16, .colorCount = 16, .reserved = 0, .planes = 1, .bitCount = 4,
     .bytesInRes = kImage16.size(), .id = 2},
}});

}  // namespace

std::span<const std::uint8_t> IconGroup128() { return kGroup128.bytes(); }

// Any id other than 1 or 2 yields an empty span.
std::span<const std::uint8_t> IconImage(int id) {
  switch (id) {
    case 1: return kImage32.bytes();
    case 2: return kImage16.bytes();
    default: return {};
  }
}

}  // namespace resources
