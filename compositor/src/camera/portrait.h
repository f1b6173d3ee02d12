#pragma once
// A drawn head-and-shoulders portrait that stands in for the person's camera
// picture when there is none to preview camera looks on. It comes with what a
// real frame has after analysis: a person matte and a face box. The picture
// is computed from fixed shapes, so the same size always gives the same bytes.

#include <cstdint>
#include <vector>

#include "compositor/src/style/vec2.h"

namespace palvoro::portrait {

struct PlaceholderPortrait {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> picture;  // RGBA, sRGB, alpha 255
  std::vector<std::uint8_t> matte;    // 255 on the person, 0 off it
  Vec2 face_center;  // fractions of width and height
  Vec2 face_size;
};

// The portrait at a size; the studio asks for 640 × 360. A zero side gives
// an empty picture and matte.
PlaceholderPortrait render(std::uint32_t width, std::uint32_t height);

}  // namespace palvoro::portrait
