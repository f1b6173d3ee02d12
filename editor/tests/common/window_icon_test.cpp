// The windows' icon.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/common/window_icon.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

TEST(WindowIcon, DecodedOnceAsA256SquareWithClearCorners) {
  const auto icon = app_icon::shared();
  ASSERT_EQ(icon->width, 256u);
  ASSERT_EQ(icon->height, 256u);
  ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // Both calls must give the same object, not an equal copy.
  EXPECT_EQ(icon.get(), app_icon::shared().get());
  // Pixels are stored row by row with four bytes each, red, green, blue and alpha, so pixel (128,
  // 128) starts at byte (128 * 256 + 128) * 4 = 131584. Index 3 is the alpha.
  const auto pixel = [&](std::size_t x, std::size_t y) { return &icon->rgba[(y * 256 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is clear";
  const std::uint8_t* mark = pixel(128, 128);
  EXPECT_EQ(std::vector<int>(mark, mark + 4), (std::vector<int>{0xFF, 0x8A, 0x5C, 0xFF})) << "the accent play mark";
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

}  // namespace
}  // namespace palvoro::test
