/*
 * Turns mark shapes into per-pixel coverage or paint. A generator yields a list of points,
 * stroke_mask walks it while asking a width profile for the pen width at each point's arc length,
 * and segment_mask merges each piece into the shared mask. fill_disc skips the mask and paints
 * straight onto the canvas. Pixel centres lie at half coordinates throughout, and float extents
 * are clipped to the image before they become loop bounds.
 */
#include "compositor/src/cards/mark_strokes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "compositor/src/cards/coverage.h"

namespace palvoro::raster {

namespace {

using cards::clamp01;

// Pixel range [lo, hi) of a float interval, clipped to 0..size.
std::pair<std::uint64_t, std::uint64_t> span_of(double lo, double hi, std::uint64_t size) {
  // Both tests are negated so that a NaN bound gives the empty range instead of reaching the
  // integer casts. With size 10, the interval 2.3 to 5.1 becomes [2, 6).
  if (!(hi > 0) || !(lo < double(size))) return {0, 0};
  const auto a = std::uint64_t(std::max(0.0, std::floor(lo)));
  const auto b = std::uint64_t(std::min(double(size), std::ceil(hi)));
  return {a, std::max(a, b)};
}

}  // namespace

std::uint64_t pixel_count(double extent) {
  const double e = std::ceil(extent);
  if (!(e > 0)) return 1;
  // The limit rounds up to 2^64 as a double, so this also stops the first value whose cast would
  // overflow.
  if (e >= double(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  return std::max<std::uint64_t>(1, std::uint64_t(e));
}

WidthProfile constant_width(float w) {
  return [w](float, float) { return w; };
}

// Starts at 0.55 of the base width and reaches all of it after 1/14 of the path. The floor under L
// keeps a zero-length path from dividing by zero.
WidthProfile loop_profile(float base) {
  return [base](float s, float L) {
    const float f = s / std::max(L, 1e-6f);
    return base * (0.55f + 0.45f * std::min(1.0f, 14 * f));
  };
}

// Swells from 0.6 of the base to all of it over the first eighth, then thins past four fifths; the
// 0.7 floor stops the tail at 0.6 + 0.4 × 0.7 = 0.88 of the base.
WidthProfile swoosh_profile(float base) {
  return [base](float s, float L) {
    const float f = s / std::max(L, 1e-6f);
    return base * (0.6f + 0.4f * std::min(1.0f, 8 * f) * std::min(1.0f, std::max(0.7f, 5 * (1 - f))));
  };
}

WidthProfile arrow_profile(float base) {
  return [base](float s, float L) {
    const float f = s / std::max(L, 1e-6f);
    return base * (0.6f + 0.4f * std::min(1.0f, 6 * f));
  };
}

std::vector<float> segment_lengths(std::span<const CardPoint> path) {
  std::vector<float> out;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    out.push_back(std::hypot(path[k + 1].x - path[k].x, path[k + 1].y - path[k].y));
  }
  return out;
}

void segment_mask(CoverageMask& mask, std::uint64_t width, std::uint64_t height, CardPoint a, CardPoint b, float w0,
                  float w1) {
  if (mask.size() < width * height) return;
  const float dx = b.x - a.x, dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  // A segment whose ends coincide gets t = 0 everywhere and so becomes a round dot of width w0.
  if (!(len2 > 1e-9f)) len2 = 1e-9f;
  const double h = std::max(w0, w1) / 2.0;
  const auto [x0, x1] = span_of(std::min(a.x, b.x) - h - 1, std::max(a.x, b.x) + h + 1, width);
  const auto [y0, y1] = span_of(std::min(a.y, b.y) - h - 1, std::max(a.y, b.y) + h + 1, height);
  for (std::uint64_t j = y0; j < y1; ++j) {
    float* row = mask.data() + j * width;
    const float py = float(j) + 0.5f - a.y;
    for (std::uint64_t i = x0; i < x1; ++i) {
      const float px = float(i) + 0.5f - a.x;
      const float t = clamp01((px * dx + py * dy) / len2);
      const float dist = std::hypot(px - t * dx, py - t * dy);
      const float w = w0 + (w1 - w0) * t;
      // Coverage falls from 1 to 0 across one pixel centred on the edge: at width 4 it is 1 up to
      // distance 1.5 and 0 from 2.5. Taking the maximum keeps the joints between segments from
      // adding up.
      row[i] = std::max(row[i], clamp01(0.5f + w / 2 - dist));
    }
  }
}

void stroke_mask(CoverageMask& mask, std::uint64_t width, std::uint64_t height, std::span<const CardPoint> path,
                 const WidthProfile& profile) {
  if (path.size() < 2) return;
  const std::vector<float> lens = segment_lengths(path);
  float total = 0;
  for (float l : lens) total += l;
  total = std::max(total, 1e-6f);
  float s = 0;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    // s stands at the start of segment k here and at its end after the addition, so neighbouring
    // segments have the same width at their common point.
    const float w0 = profile(s, total);
    s += lens[k];
    segment_mask(mask, width, height, path[k], path[k + 1], w0, profile(s, total));
  }
}

void fill_disc(CardCanvas& c, CardPoint centre, float radius, const LinearColor& col, bool vovozez) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !(radius > 0) || !std::isfinite(radius)) return;
  const auto [x0, x1] = span_of(std::floor(centre.x - radius - 1), std::ceil(centre.x + radius + 1), c.width);
  const auto [y0, y1] = span_of(std::floor(centre.y - radius - 1), std::ceil(centre.y + radius + 1), c.height);
  const float top = centre.y - radius, size = std::max(2 * radius, 1.0f);
  for (std::uint64_t j = y0; j < y1; ++j) {
    LinearColor row_col = col;
    if (vovozez) {
      const float v = clamp01((float(j) + 0.5f - top) / size);
      row_col = vovozez_at(v);
      row_col.a = col.a;
    }
    for (std::uint64_t i = x0; i < x1; ++i) {
      const float d = std::hypot(float(i) + 0.5f - centre.x, float(j) + 0.5f - centre.y);
      const float a = clamp01(0.5f + radius - d) * row_col.a;
      if (a > 0) paint(c.at(i, j), row_col.r, row_col.g, row_col.b, a);
    }
  }
}

std::vector<CardPoint> loop_points(float rx, float ry) {
  std::vector<CardPoint> out;
  out.reserve(73);
  // The fixed seed makes the wobble the same on every call.
  std::uint32_t m = 0x538453D7u;
  for (int i = 0; i <= 72; ++i) {
    m = m * 1664525u + 1013904223u;
    const float o = float(i) / 72;
    // Sweeps 1.1 turns, so the stroke's end runs past its start by a tenth of a turn, slightly
    // further out because the radius factor below drifts from 0.97 to 1.06.
    const float t = 1.1f * 2 * std::numbers::pi_v<float> * o - 2.8902655f;
    const float q = (float(m >> 8) * 0x1p-24f - 0.5f) * 0.02f + (0.97f + 0.09f * o) + 0.012f * std::sin(19 * o);
    out.push_back({q * rx * std::cos(t), q * ry * std::sin(t)});
  }
  return out;
}

std::vector<CardPoint> quad_points(CardPoint p0, CardPoint p1, CardPoint p2) {
  std::vector<CardPoint> out;
  out.reserve(33);
  for (int i = 0; i <= 32; ++i) {
    const float t = float(i) / 32, u = 1 - t;
    out.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  return out;
}

std::vector<CardPoint> rounded_outline(const CardRect& rc, float radius) {
  float r = std::min({radius, rc.w / 2, rc.h / 2});
  if (std::isnan(r)) r = radius;
  const float pi = std::numbers::pi_v<float>;
  const CardPoint centres[4] = {{rc.x + rc.w - r, rc.y + r},
                                {rc.x + rc.w - r, rc.y + rc.h - r},
                                {rc.x + r, rc.y + rc.h - r},
                                {rc.x + r, rc.y + r}};
  std::vector<CardPoint> out{{rc.x + rc.w / 2, rc.y}};
  // Corners run top right, bottom right, bottom left, top left, each a quarter turn in eight
  // steps. The straight sides are the jumps between arcs, and the total is 1 + 4 × 9 + 1 = 38
  // points.
  for (int corner = 0; corner < 4; ++corner) {
    const float start = -pi / 2 + float(corner) * pi / 2;
    for (int k = 0; k <= 8; ++k) {
      const float a = start + float(k) * pi / 16;
      out.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
    }
  }
  out.push_back(out.front());
  return out;
}

}  // namespace palvoro::raster
