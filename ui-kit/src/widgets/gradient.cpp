/*
 * Sorts, samples and hashes colour stops, and keeps a strip of texels as a cached texture. Callers
 * hold stops in creation order, so sampling sorts its own copy on each call. Colours are stored
 * premultiplied, but sampling mixes them straight and multiplies the alpha back in at the end.
 */
#include "ui-kit/src/widgets/gradient.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/src/hash.h"

namespace palvoro::ui_kit::gradient {

namespace {

// Orders floats as IEEE 754 totalOrder does: -NaN, -inf .. -0, +0 .. +inf, +NaN.
std::int32_t total_order_key(float f) {
  auto i = std::bit_cast<std::int32_t>(f);
  // The raw bits of a negative float grow with its magnitude; flipping the lower 31 puts -2 below
  // -1.
  return i < 0 ? i ^ 0x7FFFFFFF : i;
}

std::uint8_t byte_of(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

Color straight(Color c) {
  if (c.a == 0 || c.a == 255) return c;
  // Undoes premultiplied: 64 at alpha 128 gives 128, which multiplies back to 64.
  auto un = [&](std::uint8_t v) { return byte_of(std::floor(float(v) * 255.0f / float(c.a) + 0.5f)); };
  return {un(c.r), un(c.g), un(c.b), c.a};
}

Color premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return {};
  if (a == 255) return {r, g, b, 255};
  auto m = [&](std::uint8_t v) { return byte_of(std::round(float(v) * float(a) / 255.0f)); };
  return {m(r), m(g), m(b), a};
}

}  // namespace

Gradient default_gradient() { return two_stops(Color::rgb(0x7C6CFF), Color::rgb(0xFF7AB6), 135); }

Gradient two_stops(Color from, Color to, float angle) { return Gradient{{{0, from}, {1, to}}, angle}; }

std::vector<ColorStop> sorted_stops(const std::vector<ColorStop>& stops) {
  std::vector<ColorStop> out = stops;
  // A plain < on positions is no valid ordering once one is NaN; stability keeps coincident stops
  // in creation order.
  std::stable_sort(out.begin(), out.end(), [](const ColorStop& a, const ColorStop& b) {
    return total_order_key(a.position) < total_order_key(b.position);
  });
  return out;
}

Color sample(const std::vector<ColorStop>& stops, float t) {
  std::vector<ColorStop> s = sorted_stops(stops);
  if (s.empty()) return {};
  if (s.size() == 1) return s[0].color;
  if (t <= s.front().position) return s.front().color;
  if (t >= s.back().position) return s.back().color;
  std::size_t k = 0;
  // The first matching pair wins. With stops at 0, 0.5, 0.5 and 1, t = 0.5 gives the
  // earlier-created middle colour and anything just above it the later one: a hard edge.
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i].position <= t && t <= s[i + 1].position) {
      k = i;
      break;
    }
  const ColorStop& a = s[k];
  const ColorStop& b = s[k + 1];
  float f = (t - a.position) / std::max(b.position - a.position, 0.000001f);
  Color ca = straight(a.color), cb = straight(b.color);
  auto mix = [f](std::uint8_t x, std::uint8_t y) {
    float v = std::round(float(x) + (float(y) - float(x)) * f);
    // A NaN would pass through the clamp, and its conversion to a byte is undefined, so it becomes
    // 0.
    return byte_of(std::isfinite(v) ? v : 0.0f);
  };
  return premultiplied(mix(ca.r, cb.r), mix(ca.g, cb.g), mix(ca.b, cb.b), mix(ca.a, cb.a));
}

std::uint64_t stops_hash(const std::vector<ColorStop>& stops) {
  hash::SipHasher13 h;
  h.write_u64(stops.size());
  for (const ColorStop& s : stops) {
    h.write_f32(s.position);
    h.write_u64(4);
    h.write_u8(s.color.r);
    h.write_u8(s.color.g);
    h.write_u8(s.color.b);
    h.write_u8(s.color.a);
  }
  return h.finish();
}

Id strip_texture(Host& host, Id id, std::uint64_t hash, std::size_t width, const std::function<Color(std::size_t)>& texel) {
  cached_texture(host, id, hash, int(std::clamp<std::size_t>(width, 1, 4096)), 1, Filter::Linear, Wrap::Clamp,
                 [&](int x, int) { return texel ? texel(std::size_t(x)) : Color{}; });
  return id;
}

}  // namespace palvoro::ui_kit::gradient
