#pragma once
// The colour form of native panels: one 32-bit value, premultiplied by
// alpha, red in the least significant byte and alpha in the most (bytes R, G,
// B, A in memory order). It has the bit pattern of the kit's `Color`, so a
// colour crosses between the kit's screens and the panels unchanged.

#include <cstdint>

#include "ui-kit/src/host/host.h"

namespace palvoro {

using Colour = std::uint32_t;

// A colour in straight (unpremultiplied) form, as the painter blends it.
struct StraightColour {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const StraightColour&, const StraightColour&) = default;
};

constexpr std::uint8_t colour_r(Colour c) { return std::uint8_t(c); }
constexpr std::uint8_t colour_g(Colour c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t colour_b(Colour c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t colour_a(Colour c) { return std::uint8_t(c >> 24); }
constexpr Colour colour_from_bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return Colour(r) | Colour(g) << 8 | Colour(b) << 16 | Colour(a) << 24;
}

ui_kit::Color to_kit(Colour c);
Colour from_kit(ui_kit::Color c);

namespace style {

// Straight form: for 0 < alpha < 255 each channel becomes
// channel × 255 / alpha + 0.5 (f32), clamped to 255 and truncated; alpha 0
// and 255 keep the channels as they are.
StraightColour to_straight(Colour c);

}  // namespace style

namespace style_common {

// Opacity clamped to 0..1 (NaN counts as 0); every premultiplied channel
// becomes channel × opacity + 0.5 in f32, clamped and truncated.
Colour with_alpha(Colour c, double opacity);
// The kit's mix: t clamped to 0..1, each premultiplied channel
// (1 − t) × a + t × b + 0.5, clamped and truncated.
Colour mix_color(Colour a, Colour b, double t);
// The kit's lighten: each straight channel 20% of the way toward 255, the
// alpha kept; transparent stays transparent black.
Colour lighten(Colour c);

}  // namespace style_common
}  // namespace palvoro
