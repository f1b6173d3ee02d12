#pragma once
// a × b / c on 64-bit integers without overflowing in between: the product is
// kept exactly (128 bits wide) and only the quotient is rounded, then
// saturated to the 64-bit range. Used to move times between time bases
// (100 ns ticks, 90 kHz, milliseconds, sample counts, frame numbers).

#include <cstdint>

namespace palvoro {

enum class Rounding {
  down,         // toward minus infinity
  up,           // toward plus infinity
  toward_zero,  // what integer division does
  nearest,      // to the nearest integer, halves toward plus infinity
};

// a × b / c, rounded as asked. A quotient beyond the 64-bit range gives
// INT64_MAX or INT64_MIN by its sign; so does a division by zero, unless
// a × b is 0 (then 0). A negative c divides by its magnitude and turns the
// sign.
std::int64_t rescale(std::int64_t a, std::int64_t b, std::int64_t c, Rounding rounding);

}  // namespace palvoro
