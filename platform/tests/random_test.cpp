#include "platform/src/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace palvoro::platform {
namespace {

TEST(RandomBytes, FillsBuffersWithFreshBytes) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(random_bytes(a));
  ASSERT_TRUE(random_bytes(b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(random_bytes(std::span<std::uint8_t>()));

  // Large requests may be served in pieces; every piece must be filled. The
  // chance that a filled 4 KiB tail holds only zeros is nil.
  std::vector<std::uint8_t> big(1 << 20, 0);
  ASSERT_TRUE(random_bytes(big));
  EXPECT_TRUE(std::any_of(big.end() - 4096, big.end(), [](std::uint8_t x) { return x != 0; }));
}

}  // namespace
}  // namespace palvoro::platform
