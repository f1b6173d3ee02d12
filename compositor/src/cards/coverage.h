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

// How a run of pixels along a row is covered: not at all, exactly fully,
// or partly (each pixel's coverage must be computed).
enum class RunKind : std::uint8_t { Zero, Edge, Full };

// One row of a shape within the pixel range [lo, hi) it was asked for: no
// coverage before `sup_lo` and from `sup_hi` on, exactly full coverage in
// [full_lo, full_hi), anything in between elsewhere.
struct RowRuns {
  std::uint64_t sup_lo = 0, full_lo = 0, full_hi = 0, sup_hi = 0;
  RunKind at(std::uint64_t x) const {
    if (x < sup_lo || x >= sup_hi) return RunKind::Zero;
    return x >= full_lo && x < full_hi ? RunKind::Full : RunKind::Edge;
  }
};

namespace detail {
// The pixel index nearest below v within [lo, hi] (NaN: lo).
inline std::uint64_t index_within(double v, std::uint64_t lo, std::uint64_t hi) {
  if (!(v > double(lo))) return lo;
  return v >= double(hi) ? hi : std::uint64_t(v);
}
}  // namespace detail

// A rounded rectangle (x, y, w, h) with one radius.
struct RoundBoxShape {
  float cx = 0, cy = 0, hw = 0, hh = 0, r = 0;
  RoundBoxShape() = default;
  RoundBoxShape(const CardRect& rect, float radius)
      : cx(rect.x + rect.w / 2), cy(rect.y + rect.h / 2), hw(rect.w / 2), hh(rect.h / 2),
        r(limit_radius(radius, rect.w, rect.h)) {}
  Bounds bounds() const { return {double(cx - hw) - 1, double(cy - hh) - 1, double(cx + hw) + 1, double(cy + hh) + 1}; }
  float coverage(float px, float py) const { return clamp01(0.5f - round_box_distance(cx, cy, hw, hh, r, px, py)); }

  // The runs of row j within [lo, hi). The ends come from the box's
  // geometry, then are checked against coverage() itself: along a row the
  // computed distance never decreases away from the centre column (every
  // float step in it is monotonic), so a full pixel at both ends of a run
  // makes the whole run full, and an empty pixel on the outer side of the
  // centre makes everything beyond it empty. The runs therefore agree with
  // coverage() pixel for pixel.
  RowRuns row_runs(std::uint64_t j, std::uint64_t lo, std::uint64_t hi) const {
    RowRuns out{lo, lo, lo, hi};
    if (lo >= hi) return out;
    const float py = float(j) + 0.5f;
    auto cov = [&](std::uint64_t i) { return coverage(float(i) + 0.5f, py); };
    auto px = [](std::uint64_t i) { return float(i) + 0.5f; };
    const double dy = std::fabs(double(py) - double(cy));
    const double qy = dy - double(hh) + double(r);
    // Half-widths around cx of the full part and of the covered part.
    double full = -1, sup = -1;
    if (qy <= 0) {
      full = dy <= double(hh) - 0.5 ? double(hw) - 0.5 : -1;
      sup = double(hw) + 0.5;
    } else {
      const double rf = double(r) - 0.5, rs = double(r) + 0.5;
      if (rf > qy) full = double(hw) - double(r) + std::sqrt(rf * rf - qy * qy);
      if (rs > qy) sup = double(hw) - double(r) + std::sqrt(rs * rs - qy * qy);
    }
    if (full > 0 && std::isfinite(full)) {
      // Pixel centres i + 0.5 within cx ± full, one pixel in from each end.
      std::uint64_t a = detail::index_within(std::ceil(double(cx) - full - 0.5) + 1, lo, hi);
      std::uint64_t b = detail::index_within(std::floor(double(cx) + full - 0.5), lo, hi);
      while (a < b && cov(a) < 1) ++a;
      while (b > a && cov(b - 1) < 1) --b;
      if (a < b) out.full_lo = a, out.full_hi = b;
    }
    if (!(sup > 0) || !std::isfinite(sup)) {
      // The geometry puts nothing on this row: checked where the row's
      // coverage is largest, at the pixels nearest the centre column on
      // either side. Unless both are empty the whole row stays partial.
      std::uint64_t right = detail::index_within(std::floor(double(cx) - 0.5), lo, hi - 1);
      while (right > lo && px(right - 1) >= cx) --right;
      while (right < hi && px(right) < cx) ++right;
      const bool left_empty = right == lo || cov(right - 1) == 0;
      const bool right_empty = right == hi || cov(right) == 0;
      if (left_empty && right_empty) out.sup_hi = lo;
      return out;
    }
    {
      std::uint64_t a = detail::index_within(std::floor(double(cx) - sup - 0.5) - 1, lo, hi);
      std::uint64_t b = detail::index_within(std::ceil(double(cx) + sup - 0.5) + 2, lo, hi);
      if (out.full_lo < out.full_hi) a = std::min(a, out.full_lo), b = std::max(b, out.full_hi);
      // Widen until the pixel beyond each end is empty and lies outward of
      // the centre; when that cannot be shown, the whole range counts.
      while (a > lo && !(px(a - 1) <= cx && cov(a - 1) == 0)) a = px(a - 1) <= cx ? a - 1 : lo;
      while (b < hi && !(px(b) >= cx && cov(b) == 0)) b = px(b) >= cx ? b + 1 : hi;
      out.sup_lo = a, out.sup_hi = b;
      if (out.full_lo >= out.full_hi) out.full_lo = out.full_hi = a;
    }
    return out;
  }

  template <class Run>
  void runs(std::uint64_t j, std::uint64_t lo, std::uint64_t hi, Run&& run) const {
    const RowRuns rr = row_runs(j, lo, hi);
    run(RunKind::Zero, lo, rr.sup_lo);
    run(RunKind::Edge, rr.sup_lo, rr.full_lo);
    run(RunKind::Full, rr.full_lo, rr.full_hi);
    run(RunKind::Edge, rr.full_hi, rr.sup_hi);
    run(RunKind::Zero, rr.sup_hi, hi);
  }
};

namespace detail {
// The runs of a shape made of two boxes, where `combine` gives the kind of
// a pixel from the kinds of the two boxes there.
template <class Combine, class Run>
void two_box_runs(const RoundBoxShape& a, const RoundBoxShape& b, std::uint64_t j, std::uint64_t lo,
                  std::uint64_t hi, Combine&& combine, Run&& run) {
  const RowRuns ra = a.row_runs(j, lo, hi), rb = b.row_runs(j, lo, hi);
  std::uint64_t cut[10] = {lo, hi, ra.sup_lo, ra.full_lo, ra.full_hi, ra.sup_hi, rb.sup_lo, rb.full_lo, rb.full_hi, rb.sup_hi};
  std::sort(std::begin(cut), std::end(cut));
  for (int k = 0; k + 1 < 10; ++k) {
    const std::uint64_t x0 = std::max(cut[k], lo), x1 = std::min(cut[k + 1], hi);
    if (x0 < x1) run(combine(ra.at(x0), rb.at(x0)), x0, x1);
  }
}
}  // namespace detail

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
  template <class Run>
  void runs(std::uint64_t j, std::uint64_t lo, std::uint64_t hi, Run&& run) const {
    if (!has_inner) return outer.runs(j, lo, hi, run);
    detail::two_box_runs(outer, inner, j, lo, hi, [](RunKind o, RunKind i) {
      if (o == RunKind::Zero || (o == RunKind::Full && i == RunKind::Full)) return RunKind::Zero;
      return o == RunKind::Full && i == RunKind::Zero ? RunKind::Full : RunKind::Edge;
    }, run);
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
  template <class Run>
  void runs(std::uint64_t j, std::uint64_t lo, std::uint64_t hi, Run&& run) const {
    if (!has_inner) return outer.runs(j, lo, hi, run);
    detail::two_box_runs(outer, inner, j, lo, hi, [](RunKind o, RunKind i) {
      if (o == RunKind::Edge || i == RunKind::Edge) return RunKind::Edge;
      return o == i ? RunKind::Zero : RunKind::Full;
    }, run);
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

template <class Shape>
concept HasRowRuns = requires(const Shape& s) {
  s.runs(std::uint64_t(0), std::uint64_t(0), std::uint64_t(0), [](RunKind, std::uint64_t, std::uint64_t) {});
};

// Visits every pixel of a width × height surface that the shape covers:
// emit(x, y, coverage) for each pixel of partial coverage in (0, 1), and
// full(x0, x1, y) for each run [x0, x1) of row y that the shape covers
// wholly. Shapes that know their rows (boxes, rings, holes) skip the
// coverage of their empty and full runs; the pixels and values reported are
// the same as coverage() gives one by one.
template <class Shape, class Emit, class Full>
void cover_runs(const Shape& shape, std::uint64_t width, std::uint64_t height, Emit&& emit, Full&& full) {
  const Bounds b = shape.bounds();
  const PixelBox box = pixel_box(b.x0, b.y0, b.x1, b.y1, width, height);
  if (box.empty()) return;
  for (std::uint64_t j = box.y.lo; j < box.y.hi; ++j) {
    const float py = float(j) + 0.5f;
    auto edge = [&](std::uint64_t x0, std::uint64_t x1) {
      for (std::uint64_t i = x0; i < x1; ++i) {
        const float c = shape.coverage(float(i) + 0.5f, py);
        if (c >= 1) {
          full(i, i + 1, j);
        } else if (c > 0) {
          emit(i, j, c);
        }
      }
    };
    if constexpr (HasRowRuns<Shape>) {
      shape.runs(j, box.x.lo, box.x.hi, [&](RunKind kind, std::uint64_t x0, std::uint64_t x1) {
        if (x0 >= x1) return;
        if (kind == RunKind::Full) {
          full(x0, x1, j);
        } else if (kind == RunKind::Edge) {
          edge(x0, x1);
        }
      });
    } else {
      edge(box.x.lo, box.x.hi);
    }
  }
}

// The same, one pixel at a time: emit(x, y, coverage) with coverage in (0, 1].
template <class Shape, class Emit>
void cover(const Shape& shape, std::uint64_t width, std::uint64_t height, Emit&& emit) {
  cover_runs(shape, width, height, emit, [&](std::uint64_t x0, std::uint64_t x1, std::uint64_t y) {
    for (std::uint64_t i = x0; i < x1; ++i) emit(i, y, 1.0f);
  });
}

// One box-blur pass of radius k over 8-bit values, along rows (horizontal)
// or columns: each output is floor(sum of the inputs within k / (2k + 1)),
// inputs beyond the edges counting 0, so the blur fades toward the edges.
void box_blur_pass_u8(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint64_t width,
                      std::uint64_t height, std::uint64_t radius, bool horizontal);

}  // namespace palvoro::cards
