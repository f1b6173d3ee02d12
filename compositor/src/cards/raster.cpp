/*
 * Paints shapes, gradients, shadows, pictures and other canvases into a CardCanvas of linear-light
 * float pixels, and reads the result out as blurred alpha or as bytes. Shapes work from a signed
 * distance, negative inside, taken at the pixel centre (i + 0.5, j + 0.5); clamp01(0.5 - distance)
 * is the coverage, which gives edges one pixel of softness. Results are laid over what the canvas
 * already holds, so the order of calls is the order of layers. The functions at the end measure
 * distances and blur plain arrays without needing a canvas; blur_alpha is built on them.
 */
#include "compositor/src/cards/raster.h"

#include "compositor/src/cards/coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// glow_rows loads and stores a whole pixel as four floats starting at its r, which is valid only
// with this layout.
static_assert(sizeof(palvoro::CardPixel) == 4 * sizeof(float), "a pixel is four floats in a row");

namespace palvoro {

// A side of 0 becomes 1, so a canvas has at least one pixel and the check below never divides by
// zero.
CardCanvas::CardCanvas(std::uint64_t w, std::uint64_t h) : width(std::max<std::uint64_t>(w, 1)),
                                                           height(std::max<std::uint64_t>(h, 1)) {
  // Divides rather than multiplies, since the product itself could wrap round and pass the check.
  if (width > std::numeric_limits<std::size_t>::max() / sizeof(CardPixel) / height) throw std::length_error("canvas too large");
  pixels.assign(width * height, CardPixel{});
}

namespace raster {
namespace {

// Coverage comes from the shared shape functions; this file blends it.
using cards::clamp01;
using cards::limit_radius;
using cards::segment_distance;
using Box = cards::PixelBox;

Box clip_box(const CardCanvas& c, double x0, double y0, double x1, double y1) {
  return cards::pixel_box(x0, y0, x1, y1, c.width, c.height);
}

// Visits every pixel of the box with its centre: f(pixel, cx, cy).
template <class F>
void visit(CardCanvas& c, const Box& b, F&& f) {
  if (b.empty()) return;
  for (std::uint64_t j = b.y.lo; j < b.y.hi; ++j) {
    CardPixel* row = c.pixels.data() + j * c.width;
    const float py = float(j) + 0.5f;
    for (std::uint64_t i = b.x.lo; i < b.x.hi; ++i) f(row[i], float(i) + 0.5f, py);
  }
}

float sd_round(float cx, float cy, float hw, float hh, float rr, float px, float py) {
  return cards::round_box_distance(cx, cy, hw, hh, rr, px, py);
}

Box fill_box(const CardCanvas& c, const CardRect& r) {
  // The extra pixel on each side holds the soft edge. The sums are made in double to keep
  // precision at large coordinates.
  return clip_box(c, double(r.x) - 1, double(r.y) - 1, double(r.x) + r.w + 1, double(r.y) + r.h + 1);
}

// Paints a rounded rectangle whose colour may vary by row, over the rows
// [row_lo, row_hi) of the canvas.
template <class RowColor>
void fill_rows(CardCanvas& c, const CardRect& r, float radius, RowColor&& row_color, std::uint64_t row_lo = 0,
               std::uint64_t row_hi = UINT64_MAX) {
  const float rr = limit_radius(radius, r.w, r.h);
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, hw = r.w / 2, hh = r.h / 2;
  const Box b = fill_box(c, r);
  if (b.empty()) return;
  // Rows outside either the box or the requested band simply give an empty loop.
  for (std::uint64_t j = std::max(b.y.lo, row_lo); j < std::min(b.y.hi, row_hi); ++j) {
    CardPixel* row = c.pixels.data() + j * c.width;
    const float py = float(j) + 0.5f;
    // Asked once per row, at the row's centre, so a colour can vary only from top to bottom.
    const LinearColor col = row_color(py);
    const float qy = std::fabs(py - cy) - hh + rr;
    auto cover = [&](std::uint64_t i) {
      const float px = float(i) + 0.5f;
      const float qx = std::fabs(px - cx) - hw + rr;
      // Off the corners the distance needs no root (sd_round with mx = my = 0).
      const float sd = qx <= 0 && qy <= 0 ? (std::max(qx, qy) + 0.0f) - rr : sd_round(cx, cy, hw, hh, rr, px, py);
      return clamp01(0.5f - sd);
    };
    // Paints the pixel and tells whether it was full. It must run at most once per pixel, or a
    // soft edge would be blended twice.
    auto edge = [&](std::uint64_t i) {
      const float cov = cover(i);
      if (cov > 0) paint(row[i], col.r, col.g, col.b, cov * col.a);
      return cov >= 1;
    };
    // The shape is convex: along a row the coverage rises to a run of full
    // pixels and falls again. The ends are painted pixel by pixel up to the
    // first full pixel from either side; between them every pixel is full.
    std::uint64_t lo = b.x.lo, hi = b.x.hi;
    while (lo < hi && !edge(lo)) ++lo;
    // No pixel of this row was full, as in a shape thinner than a pixel; the scan from the left
    // has already painted all of it.
    if (lo == hi) continue;
    // The pixel that stopped the scan is already painted, so the run starts after it, and the
    // right end is treated alike. With coverages 0.3, 1, 1, 1, 0.6 the left scan paints 0 and 1,
    // the right scan 4 and 3, and only pixel 2 is left for the run.
    ++lo;
    while (hi > lo && !edge(hi - 1)) --hi;
    if (hi > lo) --hi;
    if (col.a >= 1) {
      // Opaque: the colour itself (paint with alpha 1 over a finite pixel).
      const CardPixel full{col.r, col.g, col.b, 1.0f};
      std::fill(row + lo, row + hi, full);
    } else {
      for (std::uint64_t i = lo; i < hi; ++i) paint(row[i], col.r, col.g, col.b, col.a);
    }
  }
}

// The glow of radial_glow over the rows [row_lo, row_hi).
void glow_rows(CardCanvas& c, CardPoint centre, float radius, const LinearColor& col, std::uint64_t row_lo,
               std::uint64_t row_hi) {
  // Written this way round so that a NaN radius returns as well.
  if (!(radius > 0)) return;
  const Box b = clip_box(c, double(centre.x) - radius - 1, double(centre.y) - radius - 1,
                         double(centre.x) + radius + 1, double(centre.y) + radius + 1);
  if (b.empty()) return;
  for (std::uint64_t j = std::max(b.y.lo, row_lo); j < std::min(b.y.hi, row_hi); ++j) {
    CardPixel* row = c.pixels.data() + j * c.width;
    const float dy = float(j) + 0.5f - centre.y;
    const float dy2 = dy * dy;
    std::uint64_t i = b.x.lo;
#if defined(__SSE2__)
    // Four pixels' glow at a time (the same operations, so the same values);
    // painting stays per pixel.
    const __m128 vdy2 = _mm_set1_ps(dy2), vr = _mm_set1_ps(radius), one = _mm_set1_ps(1.0f);
    const __m128 floor_u = _mm_set1_ps(0.0001f), va = _mm_set1_ps(col.a), step = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
    const __m128 vcx = _mm_set1_ps(centre.x), zero = _mm_setzero_ps();
    // paint's colour with 1 for alpha: alpha × 1 + (1 − alpha) × a.
    const __m128 tint = _mm_setr_ps(col.r, col.g, col.b, 1.0f);
    alignas(16) float alpha[4];
    // Below 2^22 a float still holds halves exactly, so float(i) + 1.5 equals the float(i + 1) +
    // 0.5 of the scalar loop. Pixels past that limit, and the last few that don't fill a group of
    // four, go to the scalar loop.
    for (; i + 4 <= b.x.hi && i < (std::uint64_t(1) << 22); i += 4) {
      const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(i)), step), vcx);
      const __m128 d = _mm_min_ps(_mm_div_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2)), vr), one);
      const __m128 w = _mm_sub_ps(one, _mm_mul_ps(d, d));
      const __m128 u = _mm_mul_ps(w, w);
      // paint's alpha, clamped to 0..1; a pixel of alpha 0 keeps its value.
      const __m128 a = _mm_min_ps(_mm_max_ps(_mm_and_ps(_mm_cmpgt_ps(u, floor_u), _mm_mul_ps(u, va)), zero), one);
      const int lit = _mm_movemask_ps(_mm_cmpgt_ps(a, zero));
      // Groups wholly outside the circle, common near the corners of the box, cost no memory
      // writes.
      if (lit == 0) continue;
      _mm_store_ps(alpha, a);
      float* px = &row[i].r;
      for (int k = 0; k < 4; ++k, px += 4) {
        if (!(lit & (1 << k))) continue;
        const __m128 ak = _mm_set1_ps(alpha[k]);
        const __m128 v = _mm_loadu_ps(px);
        _mm_storeu_ps(px, _mm_add_ps(_mm_mul_ps(tint, ak), _mm_mul_ps(_mm_sub_ps(one, ak), v)));
      }
    }
#endif
    for (; i < b.x.hi; ++i) {
      const float dx = float(i) + 0.5f - centre.x;
      const float d = std::min(std::sqrt(dx * dx + dy2) / radius, 1.0f);
      // The falloff is 1 in the centre, 0.5625 at half the radius and 0 at the rim, where it also
      // flattens out, so no edge shows. The SSE loop must use the same formula and threshold, or a
      // seam would appear where the two meet.
      const float u = (1 - d * d) * (1 - d * d);
      if (u > 0.0001f) paint(row[i], col.r, col.g, col.b, u * col.a);
    }
  }
}

// The edge distance has no sign; `inside` supplies it, which lets each shape bring its own test.
// pts must not be empty, as the bounds start from pts[0].
template <class Inside>
void fill_edges(CardCanvas& c, std::span<const CardPoint> pts, const LinearColor& col, Inside&& inside) {
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const CardPoint& p : pts) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  visit(c, clip_box(c, double(x0) - 1, double(y0) - 1, double(x1) + 1, double(y1) + 1),
        [&](CardPixel& px, float x, float y) {
          const float f = cards::polygon_edge_distance(pts, x, y);
          const float sd = inside(x, y) ? -f : f;
          const float cov = clamp01(0.5f - sd);
          if (cov > 0) paint(px, col.r, col.g, col.b, cov * col.a);
        });
}

std::uint64_t canvas_size(const CardCanvas& c) { return c.width * c.height; }

}  // namespace

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Does not clamp. Negative values take the straight part of the curve, so pow never sees a
// negative base.
float to_srgb(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f; }

// rgb is 0xRRGGBB. Alpha is passed on as given and the colour is not multiplied by it; that
// happens on painting.
LinearColor rgb_linear(std::uint32_t rgb, float alpha) {
  return LinearColor{to_linear(float((rgb >> 16) & 0xFF) / 255.0f), to_linear(float((rgb >> 8) & 0xFF) / 255.0f),
                     to_linear(float(rgb & 0xFF) / 255.0f), alpha};
}

// Runs from (1, 0.356, 0.205) at v = 0 to (1, 0.254, 0.107) at v = 1, in linear light; values
// outside are held at the ends.
LinearColor vovozez_at(float v) {
  v = clamp01(v);
  return LinearColor{1.0f, 0.35640025f - 0.10224807f * v, 0.2050787f - 0.09805559f * v, 1.0f};
}

// Rounds halves away from zero, so -2.5 gives -3, and saturates, since casting an out-of-range
// value is undefined. The comparison is made in double because a float cannot hold 2147483647.
std::int32_t to_pixel(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(double(v));
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(r);
}

float round_rect_distance(const CardRect& r, float radius, float px, float py) {
  return sd_round(r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, limit_radius(radius, r.w, r.h), px, py);
}

void fill_round_rect(CardCanvas& c, const CardRect& r, float radius, const LinearColor& col) {
  fill_rows(c, r, radius, [&](float) { return col; });
}

void fill_round_rect_vovozez(CardCanvas& c, const CardRect& r, float radius) {
  // At least 1, so a flat rectangle does not divide by zero.
  const float h = std::max(r.h, 1.0f);
  fill_rows(c, r, radius, [&](float py) { return vovozez_at((py - r.y) / h); });
}

void fill_accent_round_rect(CardCanvas& c, const CardRect& r, float radius, std::uint32_t accent_rgb) {
  // This one accent value is a marker for the gradient and is not used as a colour.
  if (accent_rgb == kVovozezAccent) return fill_round_rect_vovozez(c, r, radius);
  fill_round_rect(c, r, radius, rgb_linear(accent_rgb, 1.0f));
}

namespace {

// The lambda copies what it needs, so it may outlive the arguments. Alpha is interpolated along
// with the colour. With r.y = 10 and a height of 20, row 14 has its centre at 14.5 and gets t =
// 0.225.
auto gradient_rows(const CardRect& r, const LinearColor& top, const LinearColor& bottom) {
  const float h = std::max(r.h, 1.0f);
  return [=](float py) {
    const float t = clamp01((py - r.y) / h);
    return LinearColor{top.r + t * (bottom.r - top.r), top.g + t * (bottom.g - top.g), top.b + t * (bottom.b - top.b),
                       top.a + t * (bottom.a - top.a)};
  };
}

}  // namespace

void fill_round_rect_gradient(CardCanvas& c, const CardRect& r, float radius, const LinearColor& top,
                              const LinearColor& bottom) {
  fill_rows(c, r, radius, gradient_rows(r, top, bottom));
}

void fill_gradient_with_glow(CardCanvas& c, const CardRect& r, float radius, const LinearColor& top,
                             const LinearColor& bottom, CardPoint centre, float glow_radius, const LinearColor& glow) {
  // A band of rows at a time, so that the glow finds the band still in the
  // cache: the same pixels as the gradient first and the glow after it.
  constexpr std::uint64_t kBand = 16;
  const auto rows = gradient_rows(r, top, bottom);
  // The last band may reach past the canvas; both calls clip it. Within a band the gradient must
  // come first, as the glow is blended over it.
  for (std::uint64_t j = 0; j < c.height; j += kBand) {
    fill_rows(c, r, radius, rows, j, j + kBand);
    glow_rows(c, centre, glow_radius, glow, j, j + kBand);
  }
}

void band_round_rect(CardCanvas& c, const CardRect& r, float radius, float band, const LinearColor& col) {
  const float radii[4] = {radius, radius, radius, radius};
  band_round_rect_corners(c, r, radii, band, col);
}

// Each pixel uses the radius of the quadrant it lies in, so the radii may differ from corner to
// corner.
void band_round_rect_corners(CardCanvas& c, const CardRect& r, const float radii[4], float band,
                             const LinearColor& col) {
  float rr[4];
  for (int k = 0; k < 4; ++k) rr[k] = limit_radius(radii[k], r.w, r.h);
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, hw = r.w / 2, hh = r.h / 2;
  visit(c, fill_box(c, r), [&](CardPixel& px, float x, float y) {
    const bool right = x >= cx, bottom = y >= cy;
    // The radii run clockwise from the top left: top left, top right, bottom right, bottom left.
    const float rad = rr[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
    const float sd = sd_round(cx, cy, hw, hh, rad, x, y);
    // Coverage of the shape minus that of the same shape shrunk by `band`, which leaves a ring
    // along the inside of the outline. For a band of 2, a pixel 1 inside gets 1 - 0 = 1 and a
    // pixel 3 inside gets 1 - 1 = 0.
    const float cov = clamp01(0.5f - sd) - clamp01(0.5f - (sd + band));
    if (cov > 0) paint(px, col.r, col.g, col.b, cov * col.a);
  });
}

// The shadow fades along an S-shaped curve with half the opacity on the outline. With a blur of 8
// the scale is 0.4255: 4 pixels outside about 0.154 of the opacity is left, and at the box's
// margin of 24 pixels it has dropped below the threshold used here.
void soft_shadow(CardCanvas& c, const CardRect& r, float radius, float blur, float opacity) {
  const float rr = limit_radius(radius, r.w, r.h);
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, hw = r.w / 2, hh = r.h / 2;
  const double g = 3.0 * double(blur);
  const float scale = 1.702f / std::max(blur / 2, 0.5f);
  visit(c, clip_box(c, r.x - g, r.y - g, double(r.x) + r.w + g, double(r.y) + r.h + g),
        [&](CardPixel& px, float x, float y) {
          const float sd = sd_round(cx, cy, hw, hh, rr, x, y);
          const float a = std::min(opacity / (1 + std::exp(scale * sd)), 1.0f);
          if (a > 0.0001f) {
            const float k = 1 - a;
            // The shadow is black, so it adds no colour of its own and only dims what is there;
            // the alpha still grows.
            px.r *= k, px.g *= k, px.b *= k;
            px.a = a + k * px.a;
          }
        });
}

void radial_glow(CardCanvas& c, CardPoint centre, float radius, const LinearColor& col) {
  glow_rows(c, centre, radius, col, 0, UINT64_MAX);
}

void stroke_segment(CardCanvas& c, CardPoint a, CardPoint b, float width, const LinearColor& col) {
  const double g = double(width) + 1;
  visit(c, clip_box(c, std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g),
        [&](CardPixel& px, float x, float y) {
          // Distance is taken to the segment, not to its infinite line, so the ends come out
          // round. At width 3 a pixel 1 away is full, 1.5 away half covered, and 2 away untouched.
          const float cov = clamp01(width / 2 + 0.5f - segment_distance(a, b, x, y));
          if (cov > 0) paint(px, col.r, col.g, col.b, cov * col.a);
        });
}

void stroke_polyline(CardCanvas& c, std::span<const CardPoint> pts, float width, const LinearColor& col) {
  if (pts.size() < 2) return;
  // The segments are gathered in a mask of the canvas's size and painted once at the end. Painted
  // one by one, a translucent line would darken at every joint.
  CoverageMask mask(canvas_size(c), 0.0f);
  const double g = double(width) / 2 + 1;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const CardPoint a = pts[k], b = pts[k + 1];
    const Box box = clip_box(c, std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g,
                             std::max(a.y, b.y) + g);
    if (box.empty()) continue;
    for (std::uint64_t j = box.y.lo; j < box.y.hi; ++j) {
      float* row = mask.data() + j * c.width;
      for (std::uint64_t i = box.x.lo; i < box.x.hi; ++i) {
        const float cov = clamp01(width / 2 + 0.5f - segment_distance(a, b, float(i) + 0.5f, float(j) + 0.5f));
        // The larger coverage wins where segments overlap: two of 0.6 stay 0.6, while blending
        // them in turn would give 0.84.
        row[i] = std::max(row[i], cov);
      }
    }
  }
  lay_mask(c, mask, col, 1.0f);
}

void lay_mask(CardCanvas& c, std::span<const float> mask, const LinearColor& col, float factor) {
  // The mask is read in the canvas's pixel order and must have its width. A shorter mask touches
  // only the first pixels.
  const std::size_t n = std::min<std::size_t>(mask.size(), c.pixels.size());
  for (std::size_t k = 0; k < n; ++k) {
    const float m = mask[k] * factor;
    if (m > 0) paint(c.pixels[k], col.r, col.g, col.b, std::min(m, 1.0f) * col.a);
  }
}

void fill_polygon(CardCanvas& c, std::span<const CardPoint> pts, const LinearColor& col) {
  if (pts.size() < 3) return;
  fill_edges(c, pts, col, [&](float x, float y) { return cards::polygon_contains(pts, x, y); });
}

void fill_triangle(CardCanvas& c, CardPoint a, CardPoint b, CardPoint d, const LinearColor& col) {
  const CardPoint pts[3] = {a, b, d};
  auto edge = [](CardPoint p, CardPoint q, float x, float y) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
  fill_edges(c, pts, col, [&](float x, float y) {
    const float e0 = edge(a, b, x, y), e1 = edge(b, d, x, y), e2 = edge(d, a, x, y);
    // A point is inside when it lies on the same side of all three edges. Both signs are accepted,
    // so the corners may be given in either direction.
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
  });
}

void draw_picture_cover(CardCanvas& c, const RgbaPicture& pic, const CardRect& r, float radius) {
  if (pic.width == 0 || pic.height == 0 || !(r.w >= 1) || !(r.h >= 1)) return;
  // A buffer shorter than the stated size draws nothing, as the loops below index it by width and
  // height.
  if (pic.pixels.size() < pic.byte_size()) return;
  const float W = float(pic.width), H = float(pic.height);
  // The larger ratio makes the picture fill the rectangle, and what sticks out is cropped evenly
  // on both sides. A 400 x 200 picture in a 100 x 100 rectangle gets s = 0.5, is 200 x 100 when
  // scaled and loses 50 pixels left and right.
  float s = std::max(r.w / W, r.h / H);
  if (std::isnan(s)) s = r.w / W;
  if (!(s > 0) || std::isinf(s)) return;
  const float ox = r.x + (r.w - s * W) / 2, oy = r.y + (r.h - s * H) / 2;
  // Byte to linear light, once per picture.
  float lut[256];
  for (int k = 0; k < 256; ++k) lut[k] = to_linear(float(k) / 255.0f);
  const float rr = limit_radius(radius, r.w, r.h);
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, hw = r.w / 2, hh = r.h / 2;
  // The picture pixels under canvas pixel i, as a half-open range widened to whole pixels and cut
  // to the picture. At s = 0.5 and offset 0, i = 3 gives 6 to 8; at s = 4, i = 5 gives 1 to 2. So
  // shrinking averages several pixels and enlarging repeats one.
  auto range = [s](float i, float o, std::uint32_t n) {
    const double first = std::floor(std::max(0.0, double((i - o) / s)));
    const double lastf = std::ceil(std::min(double((i + 1 - o) / s), double(n)));
    const double last = std::min(double(n), std::max(first + 1, lastf));
    return std::pair<std::uint64_t, std::uint64_t>(first >= n ? n : std::uint64_t(first),
                                                   last <= 0 ? 0 : std::uint64_t(last));
  };
  const Box b = fill_box(c, r);
  if (b.empty()) return;
  // The picture columns under each canvas column are the same on every row.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> columns(b.x.hi - b.x.lo);
  for (std::uint64_t i = b.x.lo; i < b.x.hi; ++i) columns[i - b.x.lo] = range(float(i), ox, pic.width);
  for (std::uint64_t j = b.y.lo; j < b.y.hi; ++j) {
    const auto [r0, r1] = range(float(j), oy, pic.height);
    CardPixel* row = c.pixels.data() + j * c.width;
    for (std::uint64_t i = b.x.lo; i < b.x.hi; ++i) {
      const float cov = clamp01(0.5f - sd_round(cx, cy, hw, hh, rr, float(i) + 0.5f, float(j) + 0.5f));
      if (!(cov > 0)) continue;
      const auto [c0, c1] = columns[i - b.x.lo];
      // An empty range would make the sample count below zero.
      if (r0 >= r1 || c0 >= c1) continue;
      double sr = 0, sg = 0, sb = 0, sa = 0;
      for (std::uint64_t v = r0; v < r1; ++v) {
        const std::uint8_t* p = pic.pixels.data() + (v * pic.width + c0) * 4;
        for (std::uint64_t u = c0; u < c1; ++u, p += 4) {
          const float a = float(p[3]) / 255.0f;
          // Colour is weighted by alpha, so the hidden colour of transparent pixels does not bleed
          // into the average.
          sr += lut[p[0]] * a, sg += lut[p[1]] * a, sb += lut[p[2]] * a, sa += a;
        }
      }
      // Joins the average and the edge coverage in one factor. The sums are already multiplied by
      // alpha, so the colours below need only k.
      const float k = cov / float((r1 - r0) * (c1 - c0));
      const float A = float(sa) * k;
      if (A > 0) {
        CardPixel& px = row[i];
        const float q = 1 - A;
        px.r = float(sr) * k + q * px.r;
        px.g = float(sg) * k + q * px.g;
        px.b = float(sb) * k + q * px.b;
        px.a = A + q * px.a;
      }
    }
  }
}

// The middle of src lands on `centre`. Each canvas pixel is turned back into src and sampled
// there, which leaves no holes; with y pointing down, a positive angle turns the image clockwise.
void draw_rotated(CardCanvas& c, const CardCanvas& src, CardPoint centre, float angle, float opacity) {
  const float s = std::sin(angle), co = std::cos(angle);
  if (std::isnan(s) || std::isnan(co) || !(opacity > 0)) return;
  const float W = float(src.width), H = float(src.height);
  // Half the size of the upright box round the turned image: 40 x 20 at a right angle gives 10 and
  // 20.
  const double ex = std::fabs(co) * W / 2 + std::fabs(s) * H / 2, ey = std::fabs(s) * W / 2 + std::fabs(co) * H / 2;
  const std::int64_t sw = std::int64_t(src.width), sh = std::int64_t(src.height);
  auto sample = [&](std::int64_t x, std::int64_t y) -> CardPixel {
    // Outside is transparent, so the blend of neighbours fades the image's border and smooths its
    // slanted edges.
    if (x < 0 || y < 0 || x >= sw || y >= sh) return CardPixel{};
    return src.pixels[std::size_t(y * sw + x)];
  };
  visit(c, clip_box(c, centre.x - ex - 1, centre.y - ey - 1, centre.x + ex + 1, centre.y + ey + 1),
        [&](CardPixel& px, float x, float y) {
          const float dx = x - centre.x, dy = y - centre.y;
          // The half pixel is taken off so that a whole u means the centre of a column, the
          // fractions below being weights between neighbouring centres.
          const float u = co * dx + s * dy + W / 2 - 0.5f;
          const float v = co * dy - s * dx + H / 2 - 0.5f;
          const float fu = std::floor(u), fv = std::floor(v);
          // Beyond this, none of the four neighbours lies in src. At fu = -1 the right-hand
          // neighbour is column 0, so that case must go on.
          if (fu < -1 || fv < -1 || fu > W || fv > H) return;
          const std::int64_t iu = std::int64_t(fu), iv = std::int64_t(fv);
          const float tu = u - fu, tv = v - fv;
          const CardPixel p00 = sample(iu, iv), p10 = sample(iu + 1, iv), p01 = sample(iu, iv + 1),
                          p11 = sample(iu + 1, iv + 1);
          auto mix = [&](float a, float b, float cc, float d) {
            return (a * (1 - tu) + b * tu) * (1 - tv) + (cc * (1 - tu) + d * tu) * tv;
          };
          const float sa = mix(p00.a, p10.a, p01.a, p11.a) * opacity;
          if (!(sa > 0)) return;
          const float q = 1 - sa;
          px.r = mix(p00.r, p10.r, p01.r, p11.r) * opacity + q * px.r;
          px.g = mix(p00.g, p10.g, p01.g, p11.g) * opacity + q * px.g;
          px.b = mix(p00.b, p10.b, p01.b, p11.b) * opacity + q * px.b;
          px.a = sa + q * px.a;
        });
}

void composite(CardCanvas& c, const CardCanvas& src, std::int32_t ox, std::int32_t oy, float opacity) {
  if (!(opacity > 0)) return;
  // The offset may be negative, and the sums are made in 64 bits so a large offset cannot
  // overflow. Starting no lower than ox keeps the index x - ox from going negative.
  const std::int64_t x0 = std::max<std::int64_t>(0, ox), y0 = std::max<std::int64_t>(0, oy);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(c.width), std::int64_t(ox) + std::int64_t(src.width));
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(c.height), std::int64_t(oy) + std::int64_t(src.height));
  for (std::int64_t y = y0; y < y1; ++y) {
    const CardPixel* s = src.pixels.data() + std::size_t(y - oy) * src.width;
    CardPixel* d = c.pixels.data() + std::size_t(y) * c.width;
    for (std::int64_t x = x0; x < x1; ++x) {
      const CardPixel& sp = s[x - ox];
      const float a = sp.a * opacity;
      if (!(sp.a > 0) || !(a > 0)) continue;
      CardPixel& dp = d[x];
      const float q = 1 - a;
      // The source colour already contains its alpha, so it is scaled by the opacity alone.
      dp.r = sp.r * opacity + q * dp.r;
      dp.g = sp.g * opacity + q * dp.g;
      dp.b = sp.b * opacity + q * dp.b;
      dp.a = a + q * dp.a;
    }
  }
}

// Three rounds of a horizontal and a vertical box blur come close to a Gaussian. Each round goes
// from plane to tmp and back, so the result ends up in plane.
AlphaPlane blur_alpha(const CardCanvas& c, float size) {
  const std::size_t w = c.width, h = c.height;
  AlphaPlane plane(w * h), tmp(w * h);
  for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = c.pixels[k].a;
  const double kr = std::round(double(size) / 1.7);
  // The radius is at least 1, so even a size of 0 softens a little. A size of 12 gives 7, a box 15
  // pixels wide; the cap keeps the cast in range.
  const std::int64_t k = std::isnan(kr) || kr < 1 ? 1 : std::int64_t(std::min(kr, 1e9));
  for (int round = 0; round < 3; ++round) {
    cards::box_blur_pass(plane, tmp, w, h, std::uint64_t(k), true);
    cards::box_blur_pass(tmp, plane, w, h, std::uint64_t(k), false);
  }
  return plane;
}

namespace {

// The byte a linear value encodes to: round(to_srgb(v) × 255).
std::uint8_t srgb_byte_exact(float v) {
  const float e = std::round(to_srgb(clamp01(v)) * 255.0f);
  return std::uint8_t(e < 0 ? 0 : (e > 255 ? 255 : e));
}

// The same byte from a table: the smallest linear value of each byte (found
// by bisection against the exact rule) and a coarse guess to start from, so
// every answer equals the exact one.
struct SrgbTable {
  float lowest[257];
  std::uint8_t guess[4097];
  SrgbTable() {
    // The two infinities, here and at 256, stop the searches in the lookup at either end without a
    // bounds check.
    lowest[0] = -INFINITY;
    for (int b = 1; b < 256; ++b) {
      float lo = 0, hi = 1;
      for (int k = 0; k < 60; ++k) {
        const float mid = lo + (hi - lo) / 2;
        // lo always encodes below b and hi to b or more. Once no float lies between them, hi is
        // the smallest value that encodes to b.
        if (mid == lo || mid == hi) break;
        (srgb_byte_exact(mid) >= b ? hi : lo) = mid;
      }
      lowest[b] = hi;
    }
    lowest[256] = INFINITY;
    for (int i = 0; i <= 4096; ++i) guess[i] = srgb_byte_exact(float(i) / 4096);
  }
  std::uint8_t operator()(float v) const {
    if (!(v > 0)) return 0;  // NaN and non-positive
    if (v >= 1) return 255;
    // v is below 1 here, so the index is at most 4095. The guess may be a little off in the dark
    // end, where bytes are close together: 0.0002 falls in slot 0 with guess 0, and the upward
    // search moves it to 1.
    int b = guess[int(v * 4096)];
    while (v < lowest[b]) --b;
    while (v >= lowest[b + 1]) ++b;
    return std::uint8_t(b);
  }
};

}  // namespace

std::vector<std::uint8_t> encode_rgba8(const CardCanvas& c) {
  // Built on the first call and then shared; C++ makes this initialisation happen once even with
  // several threads.
  static const SrgbTable table;
  std::vector<std::uint8_t> out(c.pixels.size() * 4);
  for (std::size_t k = 0; k < c.pixels.size(); ++k) {
    const CardPixel& p = c.pixels[k];
    if (p.a == 0 && p.r == 0 && p.g == 0 && p.b == 0) continue;  // already zero
    out[k * 4 + 0] = table(p.r);
    out[k * 4 + 1] = table(p.g);
    out[k * 4 + 2] = table(p.b);
    // Alpha is stored linearly, without the sRGB curve. Adding 0.5 before the cut rounds to
    // nearest, so 0.5 becomes 128.
    out[k * 4 + 3] = std::uint8_t(255.0f * clamp01(p.a) + 0.5f);
  }
  return out;
}

}  // namespace raster
}  // namespace palvoro

namespace palvoro::cards {

// The radii are in the order used by band_round_rect_corners, but a point exactly on a centre line
// counts as left or top here. Negative results are inside.
float rounded_box_distance(CardPoint p, const CardRect& r, const float radii[4]) {
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  const bool right = p.x > cx, bottom = p.y > cy;
  float rad = radii[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
  // A NaN radius counts as 0, and each is held to half the shorter side. The inner max keeps the
  // upper bound from falling below 0 for a negative size.
  rad = std::clamp(std::isnan(rad) ? 0.0f : rad, 0.0f, std::max(std::min(r.w, r.h) / 2, 0.0f));
  const float qx = std::abs(p.x - cx) - r.w / 2 + rad, qy = std::abs(p.y - cy) - r.h / 2 + rad;
  // Beside a straight side the distance needs no root. In a 10 x 10 box at the origin with radius
  // 2, the point (5, 1) has qx = -3 and qy = 1, giving -1.
  if (qx <= 0 || qy <= 0) return std::max(qx, qy) - rad;
  return std::sqrt(qx * qx + qy * qy) - rad;
}

// src and dst must not overlap: a value is read again when it leaves the window, after its place
// in dst has been written. With a zero side or a span that is too short, dst stays as it was.
void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint64_t width, std::uint64_t height,
                   std::uint64_t radius, bool horizontal) {
  if (width == 0 || height == 0 || src.size() < width * height || dst.size() < width * height) return;
  const std::uint64_t n = horizontal ? width : height, lines = horizontal ? height : width;
  // step leads to the next value on a line and next to the following line, so one loop serves rows
  // and columns.
  const std::uint64_t step = horizontal ? 1 : width, next = horizontal ? width : 1;
  // The divisor stays 2k + 1 even when the line is shorter than the box.
  const std::int64_t k = std::int64_t(std::min<std::uint64_t>(radius, std::uint64_t(1) << 40));
  const float inv = 1.0f / float(2 * k + 1);
  for (std::uint64_t l = 0; l < lines; ++l) {
    const float* in = src.data() + l * next;
    float* out = dst.data() + l * next;
    // The running sum is a double, as the many additions and subtractions along a line would let a
    // float drift.
    double sum = 0;
    for (std::int64_t t = 0; t <= std::min<std::int64_t>(k, std::int64_t(n) - 1); ++t) sum += in[std::uint64_t(t) * step];
    for (std::int64_t t = 0; t < std::int64_t(n); ++t) {
      out[std::uint64_t(t) * step] = float(sum) * inv;
      const std::int64_t add = t + k + 1, drop = t - k;
      if (add < std::int64_t(n)) sum += in[std::uint64_t(add) * step];
      if (drop >= 0) sum -= in[std::uint64_t(drop) * step];
    }
  }
}

// The byte version of box_blur_pass, with the same window and the same need for separate spans.
// Its sum is an exact integer, and the division rounds down, so 8 / 3 gives 2 and repeated passes
// lose a little.
void box_blur_pass_u8(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint64_t width,
                      std::uint64_t height, std::uint64_t radius, bool horizontal) {
  if (width == 0 || height == 0 || src.size() < width * height || dst.size() < width * height) return;
  const std::uint64_t n = horizontal ? width : height, lines = horizontal ? height : width;
  const std::uint64_t step = horizontal ? 1 : width, next = horizontal ? width : 1;
  // The divisor stays 2k + 1 even when the line is shorter than the box.
  const std::uint64_t k = std::min<std::uint64_t>(radius, std::uint64_t(1) << 40);
  const std::uint64_t div = 2 * k + 1;
  for (std::uint64_t l = 0; l < lines; ++l) {
    const std::uint8_t* in = src.data() + l * next;
    std::uint8_t* out = dst.data() + l * next;
    std::uint64_t sum = 0;
    // n is at least 1 after the check above, so n - 1 cannot wrap.
    for (std::uint64_t t = 0; t <= std::min(k, n - 1); ++t) sum += in[t * step];
    for (std::uint64_t t = 0; t < n; ++t) {
      out[t * step] = std::uint8_t(sum / div);
      if (t + k + 1 < n) sum += in[(t + k + 1) * step];
      // The indices are unsigned here, so t must be compared with k before the subtraction.
      if (t >= k) sum -= in[(t - k) * step];
    }
  }
}

}  // namespace palvoro::cards
