/*
 * Chooses the zoom that applies at an output time and computes where the zoomed screen picture
 * lies. A segment is turned into a scale and a focus in fractions of the picture, and the geometry
 * then places the picture on x and y separately. No state is kept between calls, so times may be
 * asked for in any order.
 */
#include "compositor/src/scene/zoom.h"

#include <algorithm>
#include <cmath>

namespace palvoro::zoom {
namespace {

Vec2 focus_of(const ZoomSegment& seg, double t) {
  if (seg.fixed) return seg.target;
  if (!seg.path.empty()) {
    // The last key at or before t; the first key when t lies before all.
    auto it = std::upper_bound(seg.path.begin(), seg.path.end(), t,
                               [](double x, const TimedPoint& p) { return x < p.t; });
    const TimedPoint& key = it == seg.path.begin() ? seg.path.front() : *std::prev(it);
    return {key.x, key.y};
  }
  if (!seg.clicks.empty()) {
    for (auto it = seg.clicks.rbegin(); it != seg.clicks.rend(); ++it) {
      if (it->t <= t) return {it->x, it->y};
    }
    return {seg.clicks.front().x, seg.clicks.front().y};
  }
  return {0.5, 0.5};
}

ZoomState state_of(const ZoomSegment& seg, double t) {
  return {std::max(seg.level, 1.0), focus_of(seg, t), seg.instant};
}

}  // namespace

std::optional<ZoomState> state_at(std::span<const ZoomSegment> segments, bool start_early, double t) {
  for (const ZoomSegment& seg : segments) {
    if (seg.start <= t && t < seg.end) return state_of(seg, t);
  }
  // A running segment has already won above. With the lead, a zoom starting at 2.0 s is reported
  // from 1.65 s; without it the range is empty.
  const double lead = start_early ? kEarlyStartS : 0.0;
  for (const ZoomSegment& seg : segments) {
    if (!seg.instant && !seg.on_slide && t < seg.start && t >= seg.start - lead) return state_of(seg, t);
  }
  for (const ZoomSegment& seg : segments) {
    if (seg.instant && seg.end <= t && t < seg.end + kInstantReturnS) return ZoomState{1.0, {0.5, 0.5}, true};
  }
  return std::nullopt;
}

Rect screen_rect(const Rect& base, const Rect& cover, Vec2 focus, double scale, bool fill, Vec2 anchor) {
  double f = std::max(scale, 1.0);
  if (fill && f > 1.000001) {
    const double r = std::max(cover.size.x / std::max(base.size.x, 1.0), cover.size.y / std::max(base.size.y, 1.0));
    const double raised = std::max(f, r);
    if (!std::isnan(raised)) f = raised;
  }
  // Returning here keeps base.center, which the placement below ignores.
  if (f <= 1.000000000001) return base;

  const Vec2 size{f * base.size.x, f * base.size.y};
  auto corner = [](double s, double cover_center, double cover_size, double anchor_at, double focus_at) {
    // The picture's edge may not enter the cover. With a cover from 0 to 1000, size 2000, focus
    // 0.1 and anchor 500, the wanted corner 300 is pulled back to 0.
    if (s >= cover_size) {
      const double lo = cover_center - cover_size / 2;
      const double hi = cover_center + cover_size / 2 - s;
      const double wanted = anchor_at - focus_at * s;
      return std::min(lo, std::max(hi, wanted));
    }
    return cover_center - s / 2;
  };
  const double px = corner(size.x, cover.center.x, cover.size.x, anchor.x, focus.x);
  const double py = corner(size.y, cover.center.y, cover.size.y, anchor.y, focus.y);
  return {{px + size.x / 2, py + size.y / 2}, size};
}

}  // namespace palvoro::zoom
