#pragma once
// Coverage of the rasteriser's shapes, apart from any blending: each shape
// answers its pixel bounds and the share of a pixel it covers (0..1) at the
// pixel's centre, anti-aliased over one pixel from a signed distance. The
// card canvas blends that coverage in linear float light (raster.cpp); the
// panels' 8-bit canvas (pixmap8.h) blends the same coverage in premultiplied
// sRGB bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "compositor/src/cards/raster.h"

namespace palvoro::cards {

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Pixel range [lo, hi) of a float interval clipped to 0..size; empty for NaN.
struct PixelSpan {
  std::uint64_t lo = 0, hi = 0;
  bool empty() const { return lo >= hi; }
};

inline PixelSpan pixel_span(double lo, double hi, std::uint64_t size) {
  PixelSpan s;
  const double l = std::floor(lo);
  const double h = std::ceil(hi);
  if (std::isnan(l) || std::isnan(h)) return s;
  s.lo = l <= 0 ? 0 : (l >= double(size) ? size : std::uint64_t(l));
  s.hi = h <= 0 ? 0 : (h >= double(size) ? size : std::uint64_t(h));
  return s;
}

struct PixelBox {
  PixelSpan x, y;
  bool empty() const { return x.empty() || y.empty(); }
};

inline PixelBox pixel_box(double x0, double y0, double x1, double y1, std::uint64_t w, std::uint64_t h) {
  return PixelBox{pixel_span(x0, x1, w), pixel_span(y0, y1, h)};
}

// A radius kept within 0..half the smaller side; NaN counts as 0.
inline float limit_radius(float r, float w, float h) {
  if (std::isnan(r)) r = 0;
  return std::max(0.0f, std::min({r, w / 2, h / 2}));
}

// Signed distance to a rounded box by its centre, half sizes and radius.
inline float round_box_distance(float cx, float cy, float hw, float hh, float rr, float px, float py) {
  const float qx = std::fabs(px - cx) - hw + rr;
  const float qy = std::fabs(py - cy) - hh + rr;
  const float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
  return std::min(std::max(qx, qy), 0.0f) + std::sqrt(mx * mx + my * my) - rr;
}

// Distance from a point to the segment a–b.
inline float segment_distance(CardPoint a, CardPoint b, float px, float py) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float t = clamp01(((px - a.x) * dx + (py - a.y) * dy) / std::max(dx * dx + dy * dy, 1e-9f));
  const float ex = px - (a.x + t * dx), ey = py - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Crossing-number test: inside by the even-odd rule.
inline bool polygon_contains(std::span<const CardPoint> pts, float x, float y) {
  bool in = false;
  const std::size_t n = pts.size();
  for (std::size_t k = 0, l = n - 1; k < n; l = k++) {
    const CardPoint& p = pts[k];
    const CardPoint& q = pts[l];
    if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
  }
  return in;
}

// Distance to the nearest edge of a closed polygon.
inline float polygon_edge_distance(std::span<const CardPoint> pts, float x, float y) {
  float f = std::numeric_limits<float>::infinity();
  const std::size_t n = pts.size();
  for (std::size_t k = 0; k < n; ++k) f = std::min(f, segment_distance(pts[k], pts[(k + 1) % n], x, y));
  return f;
}

// ---------------------------------------------------------------------------
// Shapes. Each has bounds() in pixels (x0, y0, x1, y1, before clipping) and
// coverage(px, py) at a pixel centre.

struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A rounded rectangle (x, y, w, h) with one radius.
struct RoundBoxShape {
  float cx = 0, cy = 0, hw = 0, hh = 0, r = 0;
  RoundBoxShape() = default;
  RoundBoxShape(const CardRect& rect, float radius)
      : cx(rect.x + rect.w / 2), cy(rect.y + rect.h / 2), hw(rect.w / 2), hh(rect.h / 2),
        r(limit_radius(radius, rect.w, rect.h)) {}
  Bounds bounds() const { return {double(cx - hw) - 1, double(cy - hh) - 1, double(cx + hw) + 1, double(cy + hh) + 1}; }
  float coverage(float px, float py) const { return clamp01(0.5f - round_box_distance(cx, cy, hw, hh, r, px, py)); }
};

// The area between two rounded boxes, the inner one inside the outer: an
// outline. Coverage is the outer's less the inner's.
struct RingShape {
  RoundBoxShape outer, inner;
  bool has_inner = false;
  Bounds bounds() const { return outer.bounds(); }
  float coverage(float px, float py) const {
    const float o = outer.coverage(px, py);
    return has_inner ? clamp01(o - inner.coverage(px, py)) : o;
  }
};

// A rectangle with a rounded box cut from it by the even-odd rule: where
// both cover, nothing; where one covers, that one.
struct HoleShape {
  RoundBoxShape outer, inner;
  bool has_inner = false;
  Bounds bounds() const {
    Bounds b = outer.bounds();
    if (has_inner) {
      const Bounds i = inner.bounds();
      b = {std::min(b.x0, i.x0), std::min(b.y0, i.y0), std::max(b.x1, i.x1), std::max(b.y1, i.y1)};
    }
    return b;
  }
  float coverage(float px, float py) const {
    const float o = outer.coverage(px, py);
    if (!has_inner) return o;
    return std::fabs(o - inner.coverage(px, py));
  }
};

// A straight segment of a width with butt caps (flat ends at a and b).
struct ButtSegmentShape {
  CardPoint a, b;
  float half = 0;
  Bounds bounds() const {
    const double g = double(half) + 1;
    return {std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g};
  }
  float coverage(float px, float py) const {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0)) return 0;
    const float ux = dx / len, uy = dy / len;
    const float along = (px - a.x) * ux + (py - a.y) * uy;
    const float across = std::fabs((px - a.x) * uy - (py - a.y) * ux);
    return clamp01(half + 0.5f - across) * clamp01(std::min(along, len - along) + 0.5f);
  }
};

// A circular arc of a width with round caps: from `start` through `sweep`
// radians (0 along +x, increasing clockwise when y points down; sweep > 0).
struct ArcShape {
  float cx = 0, cy = 0, r = 0, start = 0, sweep = 0, half = 0;
  Bounds bounds() const {
    const double g = double(r) + half + 1;
    return {cx - g, cy - g, cx + g, cy + g};
  }
  float coverage(float px, float py) const {
    const float dx = px - cx, dy = py - cy;
    float d;
    if (sweep >= 6.2831853f) {
      d = std::fabs(std::sqrt(dx * dx + dy * dy) - r);
    } else {
      // The point's angle measured forward from the start.
      float t = std::atan2(dy, dx) - start;
      t = std::fmod(t, 6.2831853f);
      if (t < 0) t += 6.2831853f;
      if (t <= sweep) {
        d = std::fabs(std::sqrt(dx * dx + dy * dy) - r);
      } else {
        const float ex = cx + r * std::cos(start + sweep), ey = cy + r * std::sin(start + sweep);
        const float sx = cx + r * std::cos(start), sy = cy + r * std::sin(start);
        d = std::min(std::hypot(px - sx, py - sy), std::hypot(px - ex, py - ey));
      }
    }
    return clamp01(half + 0.5f - d);
  }
};

// A polygon grown outward by `grow` with its corners rounded by it (grow 0:
// the polygon itself), inside by the even-odd rule.
struct GrownPolygonShape {
  std::span<const CardPoint> pts;
  float grow = 0;
  Bounds bounds() const {
    float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const CardPoint& p : pts) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double g = double(grow) + 1;
    return {x0 - g, y0 - g, x1 + g, y1 + g};
  }
  float coverage(float px, float py) const {
    const float f = polygon_edge_distance(pts, px, py);
    const float sd = (polygon_contains(pts, px, py) ? -f : f) - grow;
    return clamp01(0.5f - sd);
  }
};

// Visits every pixel of a width × height surface that the shape covers:
// emit(x, y, coverage) with coverage in (0, 1].
template <class Shape, class Emit>
void cover(const Shape& shape, std::uint64_t width, std::uint64_t height, Emit&& emit) {
  const Bounds b = shape.bounds();
  const PixelBox box = pixel_box(b.x0, b.y0, b.x1, b.y1, width, height);
  if (box.empty()) return;
  for (std::uint64_t j = box.y.lo; j < box.y.hi; ++j) {
    const float py = float(j) + 0.5f;
    for (std::uint64_t i = box.x.lo; i < box.x.hi; ++i) {
      const float c = shape.coverage(float(i) + 0.5f, py);
      if (c > 0) emit(i, j, c);
    }
  }
}

// One box-blur pass of radius k over 8-bit values, along rows (horizontal)
// or columns: each output is floor(sum of the inputs within k / (2k + 1)),
// inputs beyond the edges counting 0, so the blur fades toward the edges.
void box_blur_pass_u8(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint64_t width,
                      std::uint64_t height, std::uint64_t radius, bool horizontal);

}  // namespace palvoro::cards
