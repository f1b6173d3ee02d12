// Server pixels: whether a picture read into them lets anything show through.

#include <gtest/gtest.h>

#include <cstring>

#include "ui-kit/src/host/server_pixels.h"

namespace palvoro::ui_kit {
namespace {

// One pixel a step short of opaque anywhere, including the last of an odd
// count (past the last whole pair of pixels) and a colour byte of 0 beside
// opaque spare bytes, is found; every spare byte at 255 is opaque whatever
// the colours are.
TEST(ServerPixelsTest, FindsTheOnePixelThatIsNotOpaque) {
  struct Case {
    const char* what;
    int width, height;
    int x, y;  // the pixel made see-through; -1 for none
    std::uint8_t colour;
  };
  const Case cases[] = {
      {"every pixel opaque, black", 64, 9, -1, -1, 0},
      {"every pixel opaque, odd count", 7, 3, -1, -1, 0x5A},
      {"first pixel", 64, 9, 0, 0, 0xFF},
      {"second pixel of the first pair", 64, 9, 1, 0, 0xFF},
      {"a pixel in the middle", 64, 9, 37, 4, 0xFF},
      {"the last pixel of an even count", 64, 9, 63, 8, 0xFF},
      {"the last pixel of an odd count", 7, 3, 6, 2, 0xFF},
      {"the pixel before it", 7, 3, 5, 2, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pixels = ServerPixels::make(c.width, c.height);
    if (!pixels) GTEST_SKIP() << "no shared memory here";
    std::memset(pixels->data(), c.colour, pixels->bytes());
    for (std::size_t i = 3; i < pixels->bytes(); i += 4) pixels->data()[i] = 255;
    if (c.x >= 0) pixels->data()[(std::size_t(c.y) * std::size_t(c.width) + std::size_t(c.x)) * 4 + 3] = 254;
    pixels->find_opaque();
    EXPECT_EQ(pixels->opaque(), c.x < 0);
    // Found again once the pixel is opaque: nothing is kept from before.
    for (std::size_t i = 3; i < pixels->bytes(); i += 4) pixels->data()[i] = 255;
    pixels->find_opaque();
    EXPECT_TRUE(pixels->opaque());
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
