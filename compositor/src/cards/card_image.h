#pragma once
// A finished card: RGBA8 pixels (premultiplied, sRGB-encoded) with the point
// the caller places it by and the box of its visible body.

#include <cstdint>
#include <vector>

#include "compositor/src/cards/raster.h"

namespace palvoro {

struct CardImage {
  std::vector<std::uint8_t> pixels;  // width x height x 4
  std::uint64_t width = 1;
  std::uint64_t height = 1;
  CardPoint origin;  // the anchor point inside the image
  CardRect box;      // the card body inside the image
};

}  // namespace palvoro
