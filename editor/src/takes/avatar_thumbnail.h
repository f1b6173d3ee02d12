#pragma once
// The round picture of an avatar look in the avatar list: its preview
// picture, in any format the picture readers know, cut to a square (a tall
// portrait keeps its upper part, where the face is) and scaled to 160 × 160
// before it reaches the UI thread.

#include <cstdint>
#include <span>
#include <vector>

#include "base/src/error.h"

namespace palvoro::avatar_picker {

inline constexpr std::uint32_t kThumbnailSide = 160;

// The square cut out of a w × h picture: its left and top edges and side.
struct Square {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t side = 0;
  bool operator==(const Square&) const = default;
};
Square thumbnail_square(std::uint32_t width, std::uint32_t height);

// 160 × 160 unmultiplied RGBA from the downloaded bytes.
Result<std::vector<std::uint8_t>> make_thumbnail(std::span<const std::uint8_t> bytes);

}  // namespace palvoro::avatar_picker
