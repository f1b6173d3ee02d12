/*
 * Renders one callout look as a still tile: a mock page is painted from rounded rectangles, then
 * the sample card is measured, placed and drawn over it by the shared card functions. All painting
 * goes back to front into one opaque linear-light RGB buffer, and only the last loop encodes it to
 * sRGB bytes. Lengths are mostly multiples of e, a hundredth of the tile's height, so the scene
 * scales with the tile. The target must be settled before the card is placed, and the spotlight
 * must dim the page before the card is drawn, or the card would be dimmed as well.
 */
#include "compositor/src/cards/preview.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/cards/draw_list.h"

namespace palvoro::cards {
namespace {

struct Sample {
  const char* text;
  const char* detail;
  float size;  // in units of e
};

// Looks without a case of their own, such as Label and Spotlight, take the default sample.
Sample sample_of(CalloutLook l) {
  switch (l) {
    case CalloutLook::Ring: case CalloutLook::Underline: case CalloutLook::Marker: return {"", "", 13};
    case CalloutLook::Tooltip: return {"Pick a plan", "Save 20%", 11.5f};
    case CalloutLook::Tag: return {"New", "", 13};
    case CalloutLook::Bubble: return {"Hi there!", "", 13};
    case CalloutLook::Glass: return {"Synced", "", 13};
    case CalloutLook::Sticky: return {"Try this", "", 9.5f};
    case CalloutLook::Leader: return {"Upgrade", "", 13};
    case CalloutLook::Banner: return {"Billing", "", 11.5f};
    case CalloutLook::Frame: return {"Seats", "", 13};
    case CalloutLook::Beacon: return {"Start", "", 13};
    case CalloutLook::Circle: return {"This one", "", 13};
    case CalloutLook::Arrow: return {"Here", "", 13};
    default: return {"Upgrade", "", 13};
  }
}

LinearColor lin(std::uint32_t rgb) { return raster::rgb_linear(rgb); }

// The image's top left lands on (ox, oy), which may be negative; pixels that fall off the tile are
// skipped. The tile has no alpha, so only its colour changes.
void blend_image(TileBuffer& buf, const CardImage& img, std::int64_t ox, std::int64_t oy, float o, ItemBlend mode) {
  for (std::uint64_t y = 0; y < img.height; ++y) {
    const std::int64_t ty = oy + std::int64_t(y);
    if (ty < 0 || ty >= std::int64_t(buf.height)) continue;
    for (std::uint64_t x = 0; x < img.width; ++x) {
      const std::int64_t tx = ox + std::int64_t(x);
      if (tx < 0 || tx >= std::int64_t(buf.width)) continue;
      const std::uint8_t* p = &img.pixels[(y * img.width + x) * 4];
      const float ia = float(p[3]) / 255;
      // Also keeps the division by ia below away from zero.
      if (!(ia > 0)) continue;
      const float a = ia * o;
      float* d = &buf.rgb[(std::size_t(ty) * buf.width + std::size_t(tx)) * 3];
      for (int c = 0; c < 3; ++c) {
        // Premultiplied sRGB bytes back to linear premultiplied colour.
        const float s = raster::to_linear(std::min(float(p[c]) / 255 / ia, 1.0f)) * ia * o;
        // With s = 0.25, a = 0.5 over d = 0.8, Normal gives 0.65, Multiply 0.6 and Screen 0.85.
        switch (mode) {
          case ItemBlend::Normal: d[c] = s + d[c] * (1 - a); break;
          case ItemBlend::Multiply: d[c] = s * d[c] + d[c] * (1 - a); break;
          case ItemBlend::Screen: d[c] = s * (1 - d[c]) + d[c]; break;
        }
      }
    }
  }
}

}  // namespace

void fill_rounded_rect(TileBuffer& buf, const CardRect& r, float radius, const LinearColor& colour, float opacity) {
  // The radius is at most half the shorter side, where the ends become semicircles, and never
  // negative.
  float rad = std::max(std::min({radius, r.w / 2, r.h / 2}), 0.0f);
  if (std::isnan(rad)) rad = 0;
  // Must come before the casts below: converting an infinite or NaN float to an integer is
  // undefined.
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return;
  const auto x0 = std::int64_t(std::max(std::floor(r.x), 0.0f)), y0 = std::int64_t(std::max(std::floor(r.y), 0.0f));
  // Coverage ends half a pixel outside the shape, so rounding the bounds outwards to whole pixels
  // loses none of the soft edge.
  const auto x1 = std::int64_t(std::min(std::ceil(r.x + r.w), float(buf.width)));
  const auto y1 = std::int64_t(std::min(std::ceil(r.y + r.h), float(buf.height)));
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      // qx and qy are measured from the centre of the nearest corner's arc. Where both are
      // positive the arc decides the distance, elsewhere the nearer straight side does.
      const float qx = std::abs(float(x) + 0.5f - cx) - r.w / 2 + rad, qy = std::abs(float(y) + 0.5f - cy) - r.h / 2 + rad;
      const float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - rad;
      // d is negative inside, so a pixel centre right on the outline gets half coverage.
      const float a = std::clamp(0.5f - d, 0.0f, 1.0f) * opacity;
      if (!(a > 0)) continue;
      float* p = &buf.rgb[(std::size_t(y) * buf.width + std::size_t(x)) * 3];
      p[0] = (1 - a) * p[0] + a * colour.r;
      p[1] = (1 - a) * p[1] + a * colour.g;
      p[2] = (1 - a) * p[2] + a * colour.b;
    }
  }
}

TileImage render_look_preview(text::FontSystem& fonts, const LookSettings& st, std::uint32_t width,
                              std::uint32_t height) {
  TileBuffer buf;
  buf.width = std::max<std::uint32_t>(width, 8);
  buf.height = std::max<std::uint32_t>(height, 8);
  const float W = float(buf.width), H = float(buf.height), e = H / 100;
  const bool dark = st.dark;
  // Steps is previewed as a Label. Use `look` from here on, not st.look, or the sample, palette
  // and placement would disagree.
  const CalloutLook look = st.look == CalloutLook::Steps ? CalloutLook::Label : st.look;
  const LinearColor backdrop = lin(dark ? 0x16171B : 0xE9E6E1), page = lin(dark ? 0x24252B : 0xFFFFFF),
                    bars = lin(dark ? 0x3A3C44 : 0xDAD6D0), button = lin(dark ? 0x4B5DA8 : 0x3F5BD8),
                    words = lin(dark ? 0xC9C6C0 : 0x55524C), card_backdrop = lin(dark ? 0x2E3036 : 0xF4F2EE);
  buf.rgb.resize(std::size_t(buf.width) * buf.height * 3);
  for (std::size_t q = 0; q < std::size_t(buf.width) * buf.height; ++q)
    buf.rgb[q * 3] = backdrop.r, buf.rgb[q * 3 + 1] = backdrop.g, buf.rgb[q * 3 + 2] = backdrop.b;
  fill_rounded_rect(buf, {4 * e, 4 * e, W - 8 * e, H - 8 * e}, 5 * e, page, 1);
  fill_rounded_rect(buf, {10 * e, 11 * e, 26 * e, 5 * e}, 2.5f * e, bars, 1);
  fill_rounded_rect(buf, {10 * e, 80 * e, 0.45f * W, 4 * e}, 2 * e, bars, 1);

  // The sample callout's card spec.
  const Sample sample = sample_of(look);
  CalloutCardSpec spec;
  spec.look = look;
  spec.text = sample.text;
  spec.detail = sample.detail;
  spec.click_ms = 0;
  spec.numbered = st.numbered;
  spec.step_number = 2, spec.step_count = 4;
  spec.font_size = sample.size * e;
  spec.max_w = 0.8f * W;
  spec.dark = dark;
  spec.line_end = LineEnd::Plain;
  spec.line = look == CalloutLook::Label || look == CalloutLook::Tooltip ? CalloutLine::Nub
              : look == CalloutLook::Sticky                             ? CalloutLine::Curved
                                                                        : CalloutLine::None;
  spec.weight = st.weight, spec.padding = st.padding, spec.corners = st.corners, spec.shadow = st.shadow;
  CardColourSettings cs = st.cards;
  cs.dark = dark;
  spec.palette = card_palette(look, st.choice, st.custom, cs);
  spec.own_colour = st.choice != CalloutColorKind::Auto && st.choice != CalloutColorKind::Vovozez;

  // The target: a button, or a line of words for underline and marker.
  spec.target = CardRectF{W / 2 - 8 * e, 26 * e, 16 * e, 13 * e};  // for the first candidate only
  const auto candidates = placement_candidates(spec);
  const std::uint8_t first = candidates.empty() ? 0 : std::uint8_t(candidates.front());
  // The target's centre as a fraction of the width: a first candidate of 2 on a 176 pixel wide
  // tile puts it at 56.3.
  const float D = first == 2 ? 0.32f : first == 3 ? 0.68f : (first == 4 || first == 6) ? 0.66f
                                                    : (first == 5 || first == 7)        ? 0.34f
                                                                                        : 0.5f;
  if (look == CalloutLook::Banner) {
    spec.target.reset();
  } else if (look == CalloutLook::Underline || look == CalloutLook::Marker) {
    // The three words and the gaps of 0.04 G between them fill G exactly: 0 to 0.3, 0.34 to 0.74
    // and 0.78 to 1. The target box reaches 2.5 e above and below them.
    const float G = 0.36f * W, x0 = D * W - G / 2;
    fill_rounded_rect(buf, {x0, 44.5f * e, 0.3f * G, 5 * e}, 1.5f * e, words, 1);
    fill_rounded_rect(buf, {x0 + 0.34f * G, 44.5f * e, 0.4f * G, 5 * e}, 1.5f * e, words, 1);
    fill_rounded_rect(buf, {x0 + 0.78f * G, 44.5f * e, 0.22f * G, 5 * e}, 1.5f * e, words, 1);
    spec.target = CardRectF{x0, 42 * e, G, 10 * e};
  } else {
    float G = std::max(0.24f * W, 18 * e);
    if (std::isnan(G)) G = 0.24f * W;
    spec.target = CardRectF{D * W - G / 2, 26 * e, G, 13 * e};
    fill_rounded_rect(buf, {spec.target->x, spec.target->y, G, 13 * e}, 3.5f * e, button, 1);
  }
  if (look == CalloutLook::Spotlight && spec.target) {
    const CardRectF t = *spec.target;
    // The lit hole is the target grown by 2.5 e on every side.
    const CardRectF s{t.x - 2.5f * e, t.y - 2.5f * e, t.w + 5 * e, t.h + 5 * e};
    spec.spot = s;
    const float rad = std::min({3 * e, s.w / 2, s.h / 2});
    for (std::uint32_t y = 0; y < buf.height; ++y)
      for (std::uint32_t x = 0; x < buf.width; ++x) {
        const float d = raster::round_rect_distance({s.x, s.y, s.w, s.h}, rad, float(x) + 0.5f, float(y) + 0.5f);
        // Linear light falls to 0.45 outside the hole and stays as it is inside; a pixel centred
        // on the rim (d = 0) gets 0.725.
        const float k = 1 - 0.55f * std::clamp(d + 0.5f, 0.0f, 1.0f);
        float* p = &buf.rgb[(std::size_t(y) * buf.width + x) * 3];
        p[0] *= k, p[1] *= k, p[2] *= k;
      }
  }

  // The card: measured, placed and kept inside the tile.
  std::optional<CardRectF> card;
  // Stays at the first candidate when there is no target or the card has no size.
  std::uint8_t code = first;
  if (const auto size = measure_card(fonts, spec)) {
    const auto [cw, ch] = *size;
    if (spec.target) {
      const CardPlacement best =
          best_placement(candidates, candidates.empty() ? CardPlacement::Below : candidates.front(), spec, {cw, ch}, W,
                         H, 3 * e);
      code = std::uint8_t(best);
      const auto [x, y] = place_card(spec, best, {cw, ch});
      // std::clamp needs its upper bound not below the lower one. For a card larger than the tile
      // the bound is raised to 3 e, so the card starts at the margin and runs off the far side.
      card = CardRectF{std::clamp(x, 3 * e, std::max(W - 3 * e - cw, 3 * e)),
                       std::clamp(y, 3 * e, std::max(H - 3 * e - ch, 3 * e)), cw, ch};
    } else {
      // Without a target the card sits at the lower left, its bottom edge 12 e above the tile's.
      card = CardRectF{10 * e, H - 12 * e - ch, cw, ch};
    }
  }
  CalloutMotionState rest;
  // The tile shows a single moment; apart from the time the motion state keeps its defaults.
  rest.time = 10;
  const CalloutDrawList list = callout_draw_list(spec, card, code, rest);
  // Goes under the items, so the card's own drawing stays on top of it.
  if (list.glass)
    fill_rounded_rect(buf, {list.glass->rect.x, list.glass->rect.y, list.glass->rect.w, list.glass->rect.h},
                      list.glass->radius, card_backdrop, 0.6f);
  for (const CalloutDrawItem& item : list.items) {
    const CardImage img = raster::render_card(fonts, item.card);
    // The image's origin is the point that lands on the anchor. The offset is rounded to whole
    // pixels, so the image is copied without resampling.
    const auto ox = std::int64_t(std::lround(item.anchor.x - img.origin.x));
    const auto oy = std::int64_t(std::lround(item.anchor.y - img.origin.y));
    blend_image(buf, img, ox, oy, std::clamp(item.opacity, 0.0f, 1.0f), item.blend);
  }

  TileImage out;
  out.width = buf.width, out.height = buf.height;
  out.rgba.resize(std::size_t(buf.width) * buf.height * 4);
  for (std::size_t q = 0; q < std::size_t(buf.width) * buf.height; ++q) {
    for (int c = 0; c < 3; ++c) {
      // Blending may leave the range slightly, and pow needs a base that is not negative.
      const float x = std::clamp(buf.rgb[q * 3 + c], 0.0f, 1.0f);
      // The sRGB curve: linear 0.5 becomes 0.735 and is stored as 188.
      const float s = x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f;
      out.rgba[q * 4 + c] = std::uint8_t(std::clamp(std::lround(s * 255), 0L, 255L));
    }
    out.rgba[q * 4 + 3] = 255;
  }
  return out;
}

}  // namespace palvoro::cards
