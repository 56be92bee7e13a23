// Icons: the images of one icon group, decoded to 32-bit pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/win.h"

struct IconHandle {
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // row-major, top row first, 0xAARRGGBB
  };
  std::vector<Image> images;  // in the group's order

  // The image closest to the given size (the largest one if none is larger).
  const Image* Closest(int size) const;
};
