#include "compositor/src/cards/badges.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "compositor/src/cards/card_text.h"

namespace palvoro::cards {

LinearColor fill_colour_at(const BadgeFill& fill, float t) {
  t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
  switch (fill.kind) {
    case BodyFill::Apricot:
      return raster::vovozez_at(t);
    case BodyFill::Glow: {
      const LinearColor top = raster::rgb_linear(0xFFE7DA), bottom = raster::rgb_linear(0xFFD7C2);
      return LinearColor{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                         top.b + (bottom.b - top.b) * t, 1};
    }
    case BodyFill::Solid:
      break;
  }
  return raster::rgb_linear(fill.rgb, float(fill.alpha) / 255);
}

namespace {

bool usable(CardPoint centre, float diameter) {
  return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(diameter) && diameter > 0;
}

void badge_disc(CardCanvas& c, CardPoint centre, float diameter, const BadgeFill& fill) {
  const float r = diameter / 2, top = centre.y - r;
  const CardRect box{centre.x - r, top, diameter, diameter};
  const auto x0 = std::int64_t(std::max(0.0f, std::floor(box.x - 1)));
  const auto x1 = std::int64_t(std::min(float(c.width), std::ceil(box.x + box.w + 1)));
  const auto y0 = std::int64_t(std::max(0.0f, std::floor(box.y - 1)));
  const auto y1 = std::int64_t(std::min(float(c.height), std::ceil(box.y + box.h + 1)));
  for (std::int64_t j = y0; j < y1; ++j) {
    const LinearColor col = fill_colour_at(fill, (float(j) + 0.5f - top) / std::max(diameter, 1.0f));
    for (std::int64_t i = x0; i < x1; ++i) {
      const float d = raster::round_rect_distance(box, r, float(i) + 0.5f, float(j) + 0.5f);
      const float a = std::clamp(0.5f - d, 0.0f, 1.0f) * col.a;
      if (a > 0) raster::paint(c.at(std::uint64_t(i), std::uint64_t(j)), col.r, col.g, col.b, a);
    }
  }
}

}  // namespace

void number_badge(text::FontSystem& fonts, CardCanvas& c, CardPoint centre, float diameter, std::uint32_t number,
                  const BadgeFill& fill, std::uint32_t text_rgb) {
  if (!usable(centre, diameter)) return;
  badge_disc(c, centre, diameter, fill);
  CardTextStyle st;
  st.size = 0.52f * diameter;
  st.line_height = 1.0f;
  st.letter_spacing = -0.01f;
  st.weight = 800;
  const CardText t = raster::layout_text(fonts, std::to_string(number), st, std::nullopt);
  raster::draw_text(fonts, c, t, centre.x - t.widest / 2, centre.y - 0.02f * diameter - t.height / 2,
                    raster::rgb_linear(text_rgb));
}

void haloed_number_badge(text::FontSystem& fonts, CardCanvas& c, CardPoint centre, float unit, std::uint32_t number) {
  if (!std::isfinite(unit) || !(unit > 0)) return;
  const float halo = 13.5f * unit;
  if (!usable(centre, 2 * halo)) return;
  badge_disc(c, centre, 2 * halo, BadgeFill{BodyFill::Solid, 0xF7F5F2, 255});
  number_badge(fonts, c, centre, 23 * unit, number, BadgeFill{BodyFill::Apricot, 0, 255}, 0x1E1E1E);
}

}  // namespace palvoro::cards
