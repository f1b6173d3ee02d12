#pragma once
// Plain geometry shared by the capture windows' placement and area logic.
// Rectangles are x, y, width, height in points; which way y points depends on
// the caller (panel frames: up from the main display's bottom; picker areas:
// down from its top).

#include <cmath>

#include "app/src/settings/settings.h"
#include "recording-format/src/metadata.h"

namespace palvoro::capture {

using Rect = ::palvoro::Rect;

inline Rect from_settings(const settings::Rect& r) { return {r.x, r.y, r.width, r.height}; }
inline settings::Rect to_settings(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Clamps v into [lo, hi]. When the bounds cross (a range narrower than what
// must fit in it) the middle of the two bounds is returned, so a panel that
// cannot keep both margins is centred between them instead.
inline double clamp_or_centre(double v, double lo, double hi) {
  if (hi < lo) return (lo + hi) / 2;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

inline double right(const Rect& r) { return r.x + r.width; }
inline double bottom(const Rect& r) { return r.y + r.height; }

inline bool is_finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace palvoro::capture
