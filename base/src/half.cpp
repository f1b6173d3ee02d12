#include "base/src/half.h"

#include <bit>

namespace palvoro::half {

std::uint16_t from_f32(float value) {
  const std::uint32_t f = std::bit_cast<std::uint32_t>(value);
  const auto sign = static_cast<std::uint16_t>((f >> 16) & 0x8000);
  const std::uint32_t abs = f & 0x7FFFFFFF;

  if (abs > 0x7F800000) return kQuietNan;
  // 65520 and above round past 65504 (or are infinite): saturate.
  if (abs >= 0x477FF000) return sign | kMaxFinite;

  if (abs < 0x38800000) {
    // Below 2^-14: a subnormal half, round(|x| * 2^24) with ties to even.
    // Below 2^-25 everything rounds to zero (2^-25 itself is a tie to 0).
    if (abs < 0x33000000) return sign;
    const std::uint32_t exp = abs >> 23;                 // 102..112
    const std::uint32_t mant = (abs & 0x7FFFFF) | 0x800000;  // 24 significant bits
    const std::uint32_t shift = 126 - exp;              // 14..24
    std::uint32_t q = mant >> shift;
    const std::uint32_t rest = mant & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (q & 1))) ++q;
    // q may reach 0x400, which is exactly the smallest normal half.
    return sign | static_cast<std::uint16_t>(q);
  }

  // Normal: rebias the exponent (127 -> 15) and round the 23-bit fraction to
  // 10 bits. A carry out of the fraction correctly bumps the exponent.
  std::uint32_t h = (abs - 0x38000000) >> 13;
  const std::uint32_t rest = abs & 0x1FFF;
  if (rest > 0x1000 || (rest == 0x1000 && (h & 1))) ++h;
  return sign | static_cast<std::uint16_t>(h);
}

float to_f32(std::uint16_t bits) {
  const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000) << 16;
  const std::uint32_t exp = (bits >> 10) & 0x1F;
  const std::uint32_t mant = bits & 0x3FF;
  std::uint32_t f;
  if (exp == 0x1F) {
    f = sign | 0x7F800000 | (mant << 13);
  } else if (exp != 0) {
    f = sign | ((exp + 112) << 23) | (mant << 13);
  } else if (mant == 0) {
    f = sign;
  } else {
    // Subnormal half: normalise into a float.
    std::uint32_t m = mant;
    std::uint32_t e = 113;
    while ((m & 0x400) == 0) {
      m <<= 1;
      --e;
    }
    f = sign | (e << 23) | ((m & 0x3FF) << 13);
  }
  return std::bit_cast<float>(f);
}

}  // namespace palvoro::half
