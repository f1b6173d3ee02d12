#include "recording-format/src/display_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace palvoro::display {
namespace {

double safe_scale(double s) { return std::isfinite(s) && s > 0 ? s : 1.0; }

bool contains(const Display& d, std::int64_t px, std::int64_t py) {
  return px >= d.left && px < static_cast<std::int64_t>(d.left) + d.width && py >= d.top &&
         py < static_cast<std::int64_t>(d.top) + d.height;
}

// Squared distance from a point to a display's physical rectangle.
double distance2(const Display& d, double px, double py) {
  const double right = static_cast<double>(d.left) + d.width;
  const double bottom = static_cast<double>(d.top) + d.height;
  const double dx = px < d.left ? d.left - px : (px >= right ? px - right + 1 : 0);
  const double dy = py < d.top ? d.top - py : (py >= bottom ? py - bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

Point to_logical(std::span<const Display> displays, std::int32_t px, std::int32_t py) {
  const Display* hit = nullptr;
  for (const auto& d : displays) {
    if (contains(d, px, py)) {
      hit = &d;
      break;
    }
  }
  if (!hit) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& d : displays) {
      const double dist = distance2(d, px, py);
      if (dist < best) {
        best = dist;
        hit = &d;
      }
    }
  }
  if (!hit) return {static_cast<double>(px), static_cast<double>(py)};
  const double s = safe_scale(hit->scale);
  return {hit->logical_x + (static_cast<double>(px) - hit->left) / s,
          hit->logical_y + (static_cast<double>(py) - hit->top) / s};
}

Point to_physical(std::span<const Display> displays, double x, double y) {
  if (displays.empty()) return {x, y};
  const Display* hit = &displays.front();
  for (const auto& d : displays) {
    const double s = safe_scale(d.scale);
    if (x >= d.logical_x && x < d.logical_x + d.width / s && y >= d.logical_y && y < d.logical_y + d.height / s) {
      hit = &d;
      break;
    }
  }
  const double s = safe_scale(hit->scale);
  return {hit->left + s * (x - hit->logical_x), hit->top + s * (y - hit->logical_y)};
}

}  // namespace palvoro::display
