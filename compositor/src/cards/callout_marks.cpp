#include "compositor/src/cards/callout_marks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositor/src/cards/badges.h"
#include "compositor/src/cards/callout_line.h"
#include "compositor/src/cards/mark_strokes.h"

namespace palvoro::raster {
namespace {

constexpr std::uint32_t kInkRgb = 0x1E1E1E, kPaperRgb = 0xF7F5F2, kApricotRgb = 0xFF8A5C;

// Lengths of marks are kept within a frame's reach so that a bad request
// never asks for a gigantic canvas.
constexpr float kMaxExtent = 8192;

float fin(float v, float fallback = 0) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, -kMaxExtent, kMaxExtent);
}
float size_of(float v) { return std::max(fin(v), 0.0f); }
float drawn_of(float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f); }
CardPoint fin(CardPoint p) { return {fin(p.x), fin(p.y)}; }

struct Frame {
  text::FontSystem& fonts;
  float k;
  const CardPalette& pal;
  LinearColor mark() const { return raster::rgb_linear(pal.accent); }
  LinearColor halo() const { return raster::rgb_linear(pal.halo, float(pal.halo_alpha) / 255); }
};

CardImage finish(const CardCanvas& c, CardPoint origin, CardRect box) {
  CardImage img;
  img.pixels = raster::encode_rgba8(c);
  img.width = c.width;
  img.height = c.height;
  img.origin = origin;
  img.box = box;
  return img;
}

CoverageMask mask_of(const CardCanvas& c, std::span<const CardPoint> path, const WidthProfile& profile) {
  CoverageMask m(c.width * c.height, 0.0f);
  raster::stroke_mask(m, c.width, c.height, path, profile);
  return m;
}

// A halo pass then a line pass of one path.
void halo_and_line(CardCanvas& c, const Frame& f, std::span<const CardPoint> path, const WidthProfile& halo,
                   float halo_factor, const WidthProfile& line) {
  raster::lay_mask(c, mask_of(c, path, halo), f.halo(), halo_factor);
  raster::lay_mask(c, mask_of(c, path, line), f.mark(), 1);
}

struct Bounds {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(CardPoint p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
};

void shift(std::vector<CardPoint>& pts, CardPoint by) {
  for (auto& p : pts) p.x += by.x, p.y += by.y;
}

CardImage ring(const Frame& f, const marks::Ring& r) {
  const float k = f.k, w = size_of(r.w), h = size_of(r.h), drawn = drawn_of(r.drawn);
  float W = w + 14 * k, H = h + 14 * k, radius;
  if (r.round) {
    W = H = std::max(W, H);
    radius = W / 2;
  } else {
    radius = std::min(14 * k, H / 2);
  }
  const float m = 12 * k + (r.step ? 14 * k : 0);
  CardCanvas c(pixel_count(W + 2 * m), pixel_count(H + 2 * m));
  const auto outline = cards::trim_polyline(rounded_outline({m, m, W, H}, radius), drawn);
  if (f.pal.accent != kInkRgb && f.pal.accent != kPaperRgb) {
    const auto glow =
        cards::trim_polyline(rounded_outline({m - 3 * k, m - 3 * k, W + 6 * k, H + 6 * k}, radius + 3 * k), drawn);
    raster::lay_mask(c, mask_of(c, glow, constant_width(9 * k)), f.mark(), 0.24f);
  }
  raster::lay_mask(c, mask_of(c, outline, constant_width(6.5f * k)), f.halo(), 1);
  // Laid as a mask so the closed outline's two ends meet without a seam.
  raster::lay_mask(c, mask_of(c, outline, constant_width(3.8f * k)), f.mark(), 1);
  if (r.step && drawn >= 0.98f) {
    const CardPoint at = r.round ? CardPoint{m + 1.7071068f * radius, m + 0.29289323f * radius} : CardPoint{m + W, m};
    cards::haloed_number_badge(f.fonts, c, at, k, *r.step);
  }
  return finish(c, {m + W / 2, m + H / 2}, {m, m, W, H});
}

CardImage outline(const Frame& f, const marks::Outline& o) {
  const float k = f.k, w = size_of(o.w), h = size_of(o.h);
  const float pad = 4 * k + (o.step ? 14 * k : 0);
  CardCanvas c(pixel_count(w + 2 * pad), pixel_count(h + 2 * pad));
  raster::band_round_rect(c, {pad - 1.2f * k, pad - 1.2f * k, w + 2.4f * k, h + 2.4f * k},
                          std::min(h / 2, 12 * k) + 1.2f * k, 2.4f * k, f.mark());
  if (o.step) cards::haloed_number_badge(f.fonts, c, {pad + w, pad}, k, *o.step);
  return finish(c, {pad + w / 2, pad + h / 2}, {pad, pad, w, h});
}

CardImage brackets(const Frame& f, const marks::Brackets& b) {
  const float k = f.k, W = size_of(b.w) + 20 * k, H = size_of(b.h) + 20 * k, p = 8 * k, drawn = drawn_of(b.drawn);
  CardCanvas c(pixel_count(W + 16 * k), pixel_count(H + 16 * k));
  const float L = std::min({26 * k, W / 3, H / 3});
  const std::vector<std::vector<CardPoint>> arms = {
      {{p, p + L}, {p, p}, {p + L, p}},
      {{p + W, p + L}, {p + W, p}, {p + W - L, p}},
      {{p + W, p + H - L}, {p + W, p + H}, {p + W - L, p + H}},
      {{p, p + H - L}, {p, p + H}, {p + L, p + H}},
  };
  CoverageMask halo(c.width * c.height, 0.0f), line(c.width * c.height, 0.0f);
  for (const auto& arm : arms) {
    const auto cut = cards::trim_polyline(arm, drawn);
    stroke_mask(halo, c.width, c.height, cut, constant_width(6.5f * k));
    stroke_mask(line, c.width, c.height, cut, constant_width(3.8f * k));
  }
  raster::lay_mask(c, halo, f.halo(), 1);
  raster::lay_mask(c, line, f.mark(), 1);
  return finish(c, {p + W / 2, p + H / 2}, {p, p, W, H});
}

CardImage dot(const Frame& f, const marks::Dot& d) {
  const float k = f.k, r = d.step ? 12 * k : 8.5f * k, rp = r + 2.6f * k, cc = r + 7.6f * k;
  CardCanvas c(pixel_count(2 * cc), pixel_count(2 * cc));
  raster::soft_shadow(c, {5 * k, 6 * k, 2 * rp, 2 * rp}, rp, 2.4f * k, 0.28f);
  fill_disc(c, {cc, cc}, rp, raster::rgb_linear(kPaperRgb));
  const bool apricot = f.pal.accent == kApricotRgb;
  if (d.step) {
    cards::BadgeFill fill{apricot ? BodyFill::Apricot : BodyFill::Solid, f.pal.accent, 255};
    cards::number_badge(f.fonts, c, {cc, cc}, 2 * r, *d.step, fill, f.pal.on_accent);
  } else {
    fill_disc(c, {cc, cc}, r, f.mark(), apricot);
  }
  return finish(c, {cc, cc}, {cc - r, cc - r, 2 * r, 2 * r});
}

CardImage pulse(const Frame& f) {
  const float R = 26.35f * f.k, cc = R + 2;
  CardCanvas c(pixel_count(2 * cc), pixel_count(2 * cc));
  fill_disc(c, {cc, cc}, R, f.mark());
  return finish(c, {cc, cc}, {2, 2, 2 * R, 2 * R});
}

CardImage loop(const Frame& f, const marks::Loop& l) {
  const float k = f.k, rx = size_of(l.w) / 2 + 18 * k, ry = size_of(l.h) / 2 + 15 * k;
  auto pts = loop_points(rx, ry);
  const float pad = 12 * k + (l.step ? 14 * k : 0);
  Bounds b;
  for (auto p : pts) b.add(p);
  const CardPoint C{pad - b.x0, pad - b.y0};
  shift(pts, C);
  CardCanvas c(pixel_count(double(b.x1) - b.x0 + 2 * pad), pixel_count(double(b.y1) - b.y0 + 2 * pad));
  const auto cut = cards::trim_polyline(pts, drawn_of(l.drawn));
  halo_and_line(c, f, cut, loop_profile(7 * k), 0.6f, loop_profile(4.4f * k));
  if (l.step && drawn_of(l.drawn) >= 0.98f)
    cards::haloed_number_badge(f.fonts, c, {C.x + 0.85f * rx, C.y - 0.95f * ry}, k, *l.step);
  return finish(c, C, {C.x - rx, C.y - ry, 2 * rx, 2 * ry});
}

CardImage swoosh(const Frame& f, const marks::Swoosh& s) {
  const float k = f.k, width = size_of(s.width), pad = 8 * k;
  auto pts = quad_points({-4 * k, 1.5f * k}, {(width + 4 * k) / 2, 5 * k}, {width + 8 * k, -2 * k});
  Bounds b;
  for (auto p : pts) b.add(p);
  const CardPoint O{pad - b.x0, pad - b.y0};
  shift(pts, O);
  CardCanvas c(pixel_count(double(b.x1) - b.x0 + 2 * pad), pixel_count(double(b.y1) - b.y0 + 2 * pad));
  halo_and_line(c, f, cards::trim_polyline(pts, drawn_of(s.drawn)), swoosh_profile(7 * k), 0.5f,
                swoosh_profile(4.6f * k));
  return finish(c, O, {O.x - 4 * k, O.y - 2 * k, width + 12 * k, 7 * k});
}

CardImage highlight(const Frame& f, const marks::Highlight& hl) {
  const float k = f.k, w = size_of(hl.w), b = 1.15f * size_of(hl.h), pad = 2 + b / 2;
  std::vector<CardPoint> pts{{-3 * k, 1}, {w + 5 * k, -1.5f}};
  const CardPoint O{pad + 3 * k, pad + 1.5f};
  shift(pts, O);
  CardCanvas c(pixel_count(w + 8 * k + 2 * pad), pixel_count(2 * pad + 2.5f));
  raster::lay_mask(c, mask_of(c, cards::trim_polyline(pts, drawn_of(hl.drawn)), constant_width(b)), f.mark(), 1);
  return finish(c, O, {pad, pad + 1.5f - b / 2, w + 8 * k, b});
}

CardImage hand_arrow(const Frame& f, const marks::HandArrow& a) {
  const float k = f.k, drawn = drawn_of(a.drawn);
  const CardPoint via = fin(a.via), to = fin(a.to);
  auto shaft = quad_points({0, 0}, via, to);
  float ux = to.x - via.x, uy = to.y - via.y;
  const float len = std::max(std::hypot(ux, uy), 0.001f);
  ux /= len, uy /= len;
  // -u turned by ±31.5°.
  const float cs = 0.8525245f, sn = 0.52268726f;
  const CardPoint b1{to.x + 15 * k * (-ux * cs + uy * sn), to.y + 15 * k * (-uy * cs - ux * sn)};
  const CardPoint b2{to.x + 15 * k * (-ux * cs - uy * sn), to.y + 15 * k * (-uy * cs + ux * sn)};
  const float pad = 10 * k;
  Bounds bb;
  bb.add({0, 0});
  for (auto p : shaft) bb.add(p);
  bb.add(b1), bb.add(b2);
  const CardPoint O{pad - bb.x0, pad - bb.y0};
  shift(shaft, O);
  CardCanvas c(pixel_count(double(bb.x1) - bb.x0 + 2 * pad), pixel_count(double(bb.y1) - bb.y0 + 2 * pad));
  CoverageMask halo(c.width * c.height, 0.0f), line(c.width * c.height, 0.0f);
  const auto cut = cards::trim_polyline(shaft, std::min(1.0f, 1.15f * drawn));
  stroke_mask(halo, c.width, c.height, cut, arrow_profile(7 * k));
  stroke_mask(line, c.width, c.height, cut, arrow_profile(4.2f * k));
  const float head = std::min((drawn - 0.82f) / 0.18f, 1.0f);
  if (head > 0) {
    const CardPoint tip{to.x + O.x, to.y + O.y};
    for (CardPoint barb : {b1, b2}) {
      const std::vector<CardPoint> path = cards::trim_polyline({tip, {barb.x + O.x, barb.y + O.y}}, head);
      stroke_mask(halo, c.width, c.height, path, constant_width(7 * k));
      stroke_mask(line, c.width, c.height, path, constant_width(4.2f * k));
    }
  }
  raster::lay_mask(c, halo, f.halo(), 0.6f);
  raster::lay_mask(c, line, f.mark(), 1);
  return finish(c, O, {O.x, O.y, 0, 0});
}

CardImage leader(const Frame& f, const marks::Leader& l) {
  const float k = f.k, pad = 9 * k;
  std::vector<CardPoint> pts{{0, 0}, fin(l.knee), fin(l.end)};
  Bounds b;
  for (auto p : pts) b.add(p);
  const CardPoint O{pad - b.x0, pad - b.y0};
  shift(pts, O);
  CardCanvas c(pixel_count(double(b.x1) - b.x0 + 18 * k), pixel_count(double(b.y1) - b.y0 + 18 * k));
  const auto cut = cards::trim_polyline(pts, drawn_of(l.drawn));
  const bool apricot = f.pal.accent == kApricotRgb;
  const LinearColor line = raster::rgb_linear(apricot ? f.pal.ink : f.pal.accent);
  const LinearColor words_halo = f.halo();
  raster::lay_mask(c, mask_of(c, cut, constant_width(3.6f * k)), words_halo, 0.9f);
  raster::stroke_polyline(c, cut, 1.6f * k, line);
  LinearColor ring = words_halo;
  ring.a *= 0.9f;
  fill_disc(c, O, 7 * k, ring);
  fill_disc(c, O, 4.8f * k, f.mark(), apricot);
  return finish(c, O, {O.x, O.y, 0, 0});
}

CardImage badge(const Frame& f, const marks::Badge& b) {
  const float k = f.k, cc = 16 * k;
  CardCanvas c(pixel_count(32 * k), pixel_count(32 * k));
  cards::haloed_number_badge(f.fonts, c, {cc, cc}, k, b.step);
  return finish(c, {cc, cc}, {cc - 12 * k, cc - 12 * k, 24 * k, 24 * k});
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

CardImage draw_mark(text::FontSystem& fonts, const MarkShape& mark, float k, const CardPalette& palette) {
  // A bad scale draws at 1; scales stay within a sensible range.
  k = std::isfinite(k) && k > 0 ? std::clamp(k, 0.05f, 64.0f) : 1.0f;
  const Frame f{fonts, k, palette};
  return std::visit(Overloaded{
                        [&](const marks::Ring& m) { return ring(f, m); },
                        [&](const marks::Outline& m) { return outline(f, m); },
                        [&](const marks::Brackets& m) { return brackets(f, m); },
                        [&](const marks::Dot& m) { return dot(f, m); },
                        [&](const marks::Pulse&) { return pulse(f); },
                        [&](const marks::Loop& m) { return loop(f, m); },
                        [&](const marks::Swoosh& m) { return swoosh(f, m); },
                        [&](const marks::Highlight& m) { return highlight(f, m); },
                        [&](const marks::HandArrow& m) { return hand_arrow(f, m); },
                        [&](const marks::Leader& m) { return leader(f, m); },
                        [&](const marks::Badge& m) { return badge(f, m); },
                    },
                    mark);
}

}  // namespace palvoro::raster
