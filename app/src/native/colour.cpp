/*
 * Moves panel colours to and from the kit's type and does arithmetic on them. Mixing and
 * lightening are left to the kit, while the straight form and opacity are worked out here channel
 * by channel.
 */
#include "app/src/native/colour.h"

#include <cmath>

#include "ui-kit/src/widgets/paint.h"

namespace palvoro {

ui_kit::Color to_kit(Colour c) { return {colour_r(c), colour_g(c), colour_b(c), colour_a(c)}; }

Colour from_kit(ui_kit::Color c) { return colour_from_bytes(c.r, c.g, c.b, c.a); }

namespace style {

StraightColour to_straight(Colour c) {
  const std::uint8_t a = colour_a(c);
  if (a == 0 || a == 255) return {colour_r(c), colour_g(c), colour_b(c), a};
  auto un = [a](std::uint8_t v) {
    // A channel of 64 at alpha 128 gives 127.5 + 0.5 = 128; one above its alpha would pass 255,
    // hence the clamp.
    const float s = float(v) * 255.0f / float(a) + 0.5f;
    return std::uint8_t(s >= 255.0f ? 255 : (s <= 0.0f ? 0 : int(s)));
  };
  return {un(colour_r(c)), un(colour_g(c)), un(colour_b(c)), a};
}

}  // namespace style

namespace style_common {

Colour with_alpha(Colour c, double opacity) {
  float o = std::isnan(opacity) ? 0.0f : float(opacity);
  o = o < 0 ? 0 : (o > 1 ? 1 : o);
  auto scale = [o](std::uint8_t v) {
    // Alpha is scaled like the channels, which keeps the result premultiplied.
    const float s = float(v) * o + 0.5f;
    return std::uint8_t(s >= 255.0f ? 255 : (s <= 0.0f ? 0 : int(s)));
  };
  return colour_from_bytes(scale(colour_r(c)), scale(colour_g(c)), scale(colour_b(c)), scale(colour_a(c)));
}

Colour mix_color(Colour a, Colour b, double t) { return from_kit(ui_kit::mix_color(to_kit(a), to_kit(b), float(t))); }

Colour lighten(Colour c) { return from_kit(ui_kit::lighten(to_kit(c))); }

}  // namespace style_common
}  // namespace palvoro
