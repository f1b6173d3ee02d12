/*
 * Pins down the bit-exact behaviour of the conversions between float and 16-bit half values. One
 * table drives from_f32 through rounding, saturation, NaN and subnormal cases, and a shorter list
 * checks to_f32 on chosen bit patterns. The last test chains the two over the finite halves, so an
 * error in either direction shows up as a changed bit pattern.
 */
#include "base/src/half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace palvoro::half {
namespace {

TEST(Half, FromFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    std::uint16_t out;
    const char* what;
  };
  // Halves near 1.0 are 2^-10 apart, so 1 + 2^-11 lies midway between 0x3C00 and 0x3C01 and goes
  // to the even 0x3C00.
  const Case cases[] = {
      {0.0f, 0x0000, "zero"},
      {-0.0f, 0x8000, "negative zero keeps its sign"},
      {1.0f, 0x3C00, "one"},
      {-2.0f, 0xC000, "minus two"},
      {0.1f, 0x2E66, "0.1 rounds down"},
      {1.0f + 0x1p-11f, 0x3C00, "tie rounds to the even 1.0"},
      {1.0f + 3 * 0x1p-11f, 0x3C02, "tie rounds to the even neighbour above"},
      {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01, "just past a tie rounds up"},
      {2.0f - 0x1p-12f, 0x4000, "rounding carries into the exponent"},
      {65504.0f, 0x7BFF, "largest finite"},
      {65519.0f, 0x7BFF, "rounds down to the largest finite"},
      {65520.0f, 0x7BFF, "would round to infinity: saturates"},
      {1e10f, 0x7BFF, "far beyond the range"},
      {-1e10f, 0xFBFF, "far beyond the range, negative"},
      {inf, 0x7BFF, "infinity saturates"},
      {-inf, 0xFBFF, "negative infinity saturates"},
      {nan, 0x7E00, "NaN"},
      {-nan, 0x7E00, "negative NaN"},
      {0x1p-14f, 0x0400, "smallest normal"},
      {0x1p-24f, 0x0001, "smallest subnormal"},
      {0x1p-25f, 0x0000, "half the smallest subnormal ties to zero"},
      {-0x1p-25f, 0x8000, "negative tie to zero keeps the sign"},
      {1.5f * 0x1p-25f, 0x0001, "above the tie rounds up"},
      {1.5f * 0x1p-24f, 0x0002, "subnormal tie to even (1.5 -> 2)"},
      {2.5f * 0x1p-24f, 0x0002, "subnormal tie to even (2.5 -> 2)"},
      {1023.5f * 0x1p-24f, 0x0400, "largest subnormal tie rounds up into the normals"},
      {1e-10f, 0x0000, "far below the subnormals"},
  };
  // Comparing the 16-bit patterns tells -0 from +0 and lets the NaN rows match, which float
  // equality could not do.
  for (const auto& c : cases) EXPECT_EQ(from_f32(c.in), c.out) << c.what;
}

TEST(Half, ToFloat) {
  EXPECT_EQ(to_f32(0x3C00), 1.0f);
  EXPECT_EQ(to_f32(0xC000), -2.0f);
  EXPECT_EQ(to_f32(0x7BFF), 65504.0f);
  EXPECT_EQ(to_f32(0x0001), 0x1p-24f);
  EXPECT_EQ(to_f32(0x03FF), 1023 * 0x1p-24f);
  // -0.0f == 0.0f holds, so only the sign bit shows that the sign survived.
  EXPECT_TRUE(std::signbit(to_f32(0x8000)));
  EXPECT_EQ(to_f32(0x7C00), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(to_f32(0x7E00)));
}

TEST(Half, EveryFiniteHalfSurvivesARoundTrip) {
  // The counter is wider than 16 bits because a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would never end.
  for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const auto h = static_cast<std::uint16_t>(bits);
    // These cannot round-trip: 0x7C00 widens to infinity, which from_f32 saturates to 0x7BFF.
    if ((h & 0x7C00) == 0x7C00) continue;  // infinities and NaNs
    ASSERT_EQ(from_f32(to_f32(h)), h) << std::hex << bits;
  }
}

}  // namespace
}  // namespace palvoro::half
