/*
 * Finds where a panel can sit without covering a given rectangle, and pulls a dragged panel to the
 * edges of an area. Both functions are pure arithmetic on rectangles: clear_of tries spots in
 * order of preference and returns the first that fits, while snap_into clamps first and snaps
 * after.
 */
#include "app/src/capture/panel_placement.h"

#include <algorithm>
#include <cmath>

namespace palvoro::panel_placement {
namespace {

bool inside(double x, double y, double w, double h, const Rect& area) {
  constexpr double tol = 0.5;
  return x >= area.x - tol && y >= area.y - tol && x + w <= area.x + area.width + tol &&
         y + h <= area.y + area.height + tol;
}

// Strict comparisons, so rectangles that only share an edge don't overlap.
bool overlaps(double x, double y, double w, double h, const Rect& e) {
  return x < e.x + e.width && x + w > e.x && y < e.y + e.height && y + h > e.y;
}

}  // namespace

Point clear_of(double x, double y, double width, double height, const std::optional<Rect>& avoid,
               const Rect& work, std::span<const Rect> all_work_areas) {
  if (!avoid) return {x, y};
  const Rect& a = *avoid;
  // Grown by 8 on each side; the candidates below stand 16 off, so rounding can't bring them into
  // this gap.
  const Rect e{a.x - 8, a.y - 8, a.width + 16, a.height + 16};
  auto fits = [&](double cx, double cy, const Rect& area) {
    return inside(cx, cy, width, height, area) && !overlaps(cx, cy, width, height, e);
  };
  if (!overlaps(x, y, width, height, e)) {
    if (inside(x, y, width, height, work)) return {x, y};
    for (const Rect& d : all_work_areas)
      if (inside(x, y, width, height, d)) return {x, y};
  }

  const double min_x = work.x + 16, max_x = work.x + work.width - width - 16;
  const double min_y = work.y + 16, max_y = work.y + work.height - height - 16;
  // Also keeps std::clamp valid, which needs its low bound at or below its high one.
  if (max_x >= min_x && max_y >= min_y) {
    const double cx = std::clamp(a.x + a.width / 2 - width / 2, min_x, max_x);
    const double top_y = std::clamp(a.y, min_y, max_y);
    const double mid_y = std::clamp(a.y + a.height / 2 - height / 2, min_y, max_y);
    const double left_x = a.x - 16 - width, right_x = a.x + a.width + 16;
    // Order is preference: centred on either side along y, then left and right, level with the
    // rectangle's y before its middle.
    const Point candidates[] = {
        {cx, a.y - 16 - height}, {cx, a.y + a.height + 16}, {left_x, top_y},
        {right_x, top_y},        {left_x, mid_y},           {right_x, mid_y},
    };
    for (const Point& c : candidates)
      if (fits(c.x, c.y, work)) return {std::round(c.x), std::round(c.y)};
  }

  for (const Rect& d : all_work_areas) {
    const double cx = std::round(d.x + (d.width - width) / 2), cy = std::round(d.y + 28);
    if (fits(cx, cy, d)) return {cx, cy};
  }
  return {x, y};
}

Point snap_into(const Rect& f, const Rect& r, double snap, double margin) {
  const double min_x = r.x + margin, right_edge = r.x + r.width - f.width - margin;
  // A frame wider than the area gets min_x here, so the clamp below stays valid.
  const double max_x = std::max(right_edge, min_x);
  const double min_y = r.y + margin, top_edge = r.y + r.height - f.height - margin;
  const double max_y = std::max(top_edge, min_y);
  double x = std::clamp(f.x, min_x, max_x), y = std::clamp(f.y, min_y, max_y);
  // NaN frames stay NaN through std::clamp; fall back to the lower margin.
  if (!std::isfinite(x)) x = min_x;
  if (!std::isfinite(y)) y = min_y;

  const double centre_x = r.x + (r.width - f.width) / 2;
  // The first match wins. Area 0 to 1000, margin 16, frame 200 wide: the stops are 16, 784 and
  // 400, so with snap 20 an x of 770 becomes 784.
  if (std::abs(x - min_x) < snap)
    x = min_x;
  else if (std::abs(x - right_edge) < snap)
    x = right_edge;
  else if (std::abs(x - centre_x) < snap)
    x = centre_x;

  if (std::abs(y - min_y) < snap)
    y = min_y;
  else if (std::abs(y - top_edge) < snap)
    y = top_edge;
  return {std::round(x), std::round(y)};
}

}  // namespace palvoro::panel_placement
