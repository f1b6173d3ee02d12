#include "base/src/rescale.h"

#include <limits>

namespace palvoro {
namespace {

constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;

std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The full 128-bit product of two 64-bit magnitudes, as high and low halves.
void multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo) {
  const std::uint64_t a0 = a & kLow32, a1 = a >> 32;
  const std::uint64_t b0 = b & kLow32, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  lo = (middle << 32) | (p00 & kLow32);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

}  // namespace

std::int64_t rescale(std::int64_t a, std::int64_t b, std::int64_t c, Rounding rounding) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const bool negative = ((a < 0) != (b < 0)) != (c < 0);
  std::uint64_t hi = 0, lo = 0;
  multiply(magnitude(a), magnitude(b), hi, lo);
  if (hi == 0 && lo == 0) return 0;
  const std::uint64_t d = magnitude(c);
  if (d == 0 || hi >= d) return negative ? kMin : kMax;  // no quotient, or one of more than 64 bits

  // hi < d: the quotient fits in 64 bits. Long division, one bit at a time;
  // the remainder stays below d ≤ 2^63, so doubling it cannot overflow.
  std::uint64_t q = 0, r = hi;
  if (hi == 0) {
    q = lo / d;
    r = lo % d;
  } else {
    for (int bit = 63; bit >= 0; --bit) {
      r = (r << 1) | ((lo >> bit) & 1u);
      q <<= 1;
      if (r >= d) {
        r -= d;
        q |= 1u;
      }
    }
  }

  bool bump = false;  // one more in magnitude
  if (r != 0) {
    switch (rounding) {
      case Rounding::down: bump = negative; break;
      case Rounding::up: bump = !negative; break;
      case Rounding::toward_zero: bump = false; break;
      case Rounding::nearest: {
        const std::uint64_t twice = r * 2;  // r < d ≤ 2^63
        bump = twice > d || (twice == d && !negative);
        break;
      }
    }
  }
  if (bump) {
    if (q == std::numeric_limits<std::uint64_t>::max()) return negative ? kMin : kMax;
    ++q;
  }
  if (negative) return q >= magnitude(kMin) ? kMin : -static_cast<std::int64_t>(q);
  return q > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(q);
}

}  // namespace palvoro
