#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/src/pixels.h"

namespace palvoro {
namespace {

// Each whole pixel has its first and third bytes swapped, the second and
// fourth kept; bytes past the last whole pixel are left alone; twice gives
// the pixels back.
TEST(SwapRedBlue, SwapsTheFirstAndThirdByteOfEveryWholePixel) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 4 * 37 + 3; ++i) px.push_back(std::uint8_t(i * 7 + 1));
  const std::vector<std::uint8_t> before = px;
  swap_red_blue(px);
  for (std::size_t i = 0; i + 4 <= before.size(); i += 4) {
    EXPECT_EQ(px[i], before[i + 2]) << i;
    EXPECT_EQ(px[i + 1], before[i + 1]) << i;
    EXPECT_EQ(px[i + 2], before[i]) << i;
    EXPECT_EQ(px[i + 3], before[i + 3]) << i;
  }
  for (std::size_t i = 4 * 37; i < px.size(); ++i) EXPECT_EQ(px[i], before[i]) << i;
  swap_red_blue(px);
  EXPECT_EQ(px, before);
}

}  // namespace
}  // namespace palvoro
