#pragma once
// IEEE 754 half-precision (binary16) conversion, for 16-bit float texels.

#include <cstdint>

namespace palvoro::half {

inline constexpr std::uint16_t kMaxFinite = 0x7BFF;  // 65504
inline constexpr std::uint16_t kQuietNan = 0x7E00;

// Rounds to nearest, ties to even. Magnitudes that would round beyond the
// largest finite half (infinity included) saturate to +-65504 instead of
// becoming infinity; every NaN becomes the quiet NaN 0x7E00.
std::uint16_t from_f32(float value);

// Exact: every half is a float.
float to_f32(std::uint16_t bits);

}  // namespace palvoro::half
