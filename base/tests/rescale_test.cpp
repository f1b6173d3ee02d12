/*
 * Checks `rescale`, which works out a × b / c on 64-bit integers, in two independent ways. A table
 * of chosen rows states the result for each of the four rounding modes, with saturation and a zero
 * divisor among them. Where the compiler has 128-bit integers, a plain wide computation then
 * judges the same function on random operands.
 */
#include "base/src/rescale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Rescale, RoundsAndSaturatesAsAsked) {
  struct Case {
    const char* name;
    std::int64_t a, b, c;
    std::int64_t down, up, toward_zero, nearest;
  };
  // Ties go toward positive infinity under `nearest`: 1/2 gives 1, but -1/2 gives 0. A zero
  // divisor saturates by the sign of the product, and 0/0 gives 0.
  const Case cases[] = {
      {"exact", 6, 5, 3, 10, 10, 10, 10},
      {"a third", 1, 1, 3, 0, 1, 0, 0},
      {"two thirds", 2, 1, 3, 0, 1, 0, 1},
      {"a half goes up", 1, 1, 2, 0, 1, 0, 1},
      {"minus a third", -1, 1, 3, -1, 0, 0, 0},
      {"minus a half goes up", -1, 1, 2, -1, 0, 0, 0},
      {"minus two thirds", 1, -2, 3, -1, 0, 0, -1},
      {"a negative divisor turns the sign", 1, 1, -2, -1, 0, 0, 0},
      {"100 ns ticks to 90 kHz", 10'000'001, 90'000, 10'000'000, 90'000, 90'001, 90'000, 90'000},
      {"a product beyond 64 bits, a quotient within", kMax, 1'000, 1'001, 9'214'157'878'975'800'006,
       9'214'157'878'975'800'007, 9'214'157'878'975'800'006, 9'214'157'878'975'800'007},
      {"the largest quotient", kMax, kMax, kMax, kMax, kMax, kMax, kMax},
      {"the smallest quotient", kMin, 1, 1, kMin, kMin, kMin, kMin},
      {"INT64_MIN's magnitude as divisor", kMin, 3, kMin, 3, 3, 3, 3},
      {"beyond the range saturates", kMax, 2, 1, kMax, kMax, kMax, kMax},
      {"beyond the range below saturates", kMax, -2, 1, kMin, kMin, kMin, kMin},
      {"rounding past the top saturates", kMax, 2, 2, kMax, kMax, kMax, kMax},
      {"a zero product", 0, 5, 0, 0, 0, 0, 0},
      {"divided by zero", 7, 1, 0, kMax, kMax, kMax, kMax},
      {"minus, divided by zero", -7, 1, 0, kMin, kMin, kMin, kMin},
  };
  test::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(rescale(c.a, c.b, c.c, Rounding::down), c.down);
    EXPECT_EQ(rescale(c.a, c.b, c.c, Rounding::up), c.up);
    EXPECT_EQ(rescale(c.a, c.b, c.c, Rounding::toward_zero), c.toward_zero);
    EXPECT_EQ(rescale(c.a, c.b, c.c, Rounding::nearest), c.nearest);
  });
}

#if defined(__SIZEOF_INT128__)
// The compiler's 128-bit integers as the judge, on numbers of every size.
std::int64_t reference(std::int64_t a, std::int64_t b, std::int64_t c, Rounding rounding) {
  // Widened before multiplying: the product is at most 2^126 in magnitude, so neither it nor its
  // negation overflows.
  __int128 n = static_cast<__int128>(a) * b;
  __int128 d = c;
  // With a positive divisor, the sign of `n` alone is the sign of the quotient.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // The remainder takes the sign of `n`: -7 / 2 gives q = -3 and r = -1, so `down` moves to -4 and
  // `up` stays at -3.
  __int128 q = n / d, r = n % d;  // toward zero
  if (r != 0) {
    const bool negative = n < 0;
    switch (rounding) {
      case Rounding::down: q -= negative ? 1 : 0; break;
      case Rounding::up: q += negative ? 0 : 1; break;
      case Rounding::toward_zero: break;
      case Rounding::nearest: {
        // Compares the remainder with half the divisor without dividing. On a negative tie the
        // truncated quotient is already the upper neighbour, so it stays.
        const __int128 twice = (r < 0 ? -r : r) * 2;
        if (twice > d || (twice == d && !negative)) q += negative ? -1 : 1;
        break;
      }
    }
  }
  if (q > kMax) return kMax;
  if (q < kMin) return kMin;
  return static_cast<std::int64_t>(q);
}

TEST(Rescale, AgreesWithWideArithmetic) {
  // A fixed seed gives the same operands on each run, so a mismatch can be repeated.
  std::mt19937_64 random(12345);
  auto any = [&] {
    // Mostly small and medium numbers, sometimes near the ends of the range.
    const int bits = static_cast<int>(random() % 64);
    std::int64_t v = static_cast<std::int64_t>(random() >> (63 - bits));
    return (random() & 1) ? -v : v;
  };
  for (int i = 0; i < 200000; ++i) {
    const std::int64_t a = any(), b = any();
    std::int64_t c = any();
    // `reference` divides by `c`; the zero divisor is covered by the table above.
    if (c == 0) c = 1;
    for (Rounding r : {Rounding::down, Rounding::up, Rounding::toward_zero, Rounding::nearest}) {
      ASSERT_EQ(rescale(a, b, c, r), reference(a, b, c, r)) << a << " × " << b << " / " << c << " mode "
                                                             << static_cast<int>(r);
    }
  }
}
#endif

}  // namespace
}  // namespace palvoro
