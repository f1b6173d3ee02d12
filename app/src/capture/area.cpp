/*
 * Pure geometry: each function takes rectangles and points by value or const reference and returns
 * a new result, so no state is shared and calls may come in any order. The optional ratio decides
 * how a drag behaves: without one, span and resize return the dragged box, with one they reshape
 * it and then scale it to the room left. fit_aspect and resize both end in clamp_into, which has
 * the last word on position. The saved_areas half clips stored rectangles to a display with
 * intersect and must then test the size, because a miss yields negative sides.
 */
#include "app/src/capture/area.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace palvoro::area {
namespace {

// The smaller value, keeping `a` when either is NaN.
double min_keep(double a, double b) { return b < a ? b : a; }

}  // namespace

std::optional<double> ratio_of(Aspect aspect) {
  switch (aspect) {
    case Aspect::wide: return 16.0 / 9.0;
    case Aspect::classic: return 4.0 / 3.0;
    case Aspect::square: return 1.0;
    case Aspect::tall: return 9.0 / 16.0;
    case Aspect::free: break;
  }
  return std::nullopt;
}

// The size is cut first, so the range for the position uses the final size. In bounds from 0 to
// 100, a rect 30 wide at x 90 has an upper limit of 70 and lands there.
Rect clamp_into(const Rect& r, const Rect& b) {
  const double w = min_keep(r.width, b.width), h = min_keep(r.height, b.height);
  return {capture::clamp_or_centre(r.x, b.x, b.x + b.width - w), capture::clamp_or_centre(r.y, b.y, b.y + b.height - h),
          w, h};
}

Rect fit_aspect(const Rect& r, double ratio, const Rect& bounds) {
  double w = r.width, h = r.height;
  // The side that is too long for the ratio is shortened, so the new shape lies within the old
  // one: 400 x 200 at ratio 1 becomes 200 x 200.
  if (ratio < w / std::max(h, 1e-9)) {
    w = ratio * h;
  } else {
    h = w / ratio;
  }
  // Growing comes before the cut to the bounds, so the bounds win over the minimum: 80 x 80 grows
  // to 160 x 160, and bounds of 100 x 100 then bring it down to 100 x 100.
  if (w < kFitMinLonger && h < kFitMinLonger) {
    const double k = kFitMinLonger / std::max(w, h);
    w *= k;
    h *= k;
  }
  const double k = std::min({bounds.width / w, bounds.height / h, 1.0});
  w *= k;
  h *= k;
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  return clamp_into({cx - w / 2, cy - h / 2, w, h}, bounds);
}

// Only the current point is clamped; the press is the fixed corner and must already lie in b,
// since the room to grow is measured from it.
Rect span(Point press, Point current, std::optional<double> ratio, const Rect& b) {
  const double x = std::clamp(current.x, b.x, capture::right(b));
  const double y = std::clamp(current.y, b.y, capture::bottom(b));
  if (!ratio) return {std::min(press.x, x), std::min(press.y, y), std::abs(x - press.x), std::abs(y - press.y)};

  const double r = *ratio;
  double w = std::abs(x - press.x), h = std::abs(y - press.y);
  // Unlike fit_aspect this lengthens the short side, so the box reaches at least as far as the
  // pointer on both axes. A flat drag of 160 x 0 at 16:9 becomes 160 x 90; the 1e-9 keeps the
  // division defined there.
  if (r < w / std::max(h, 1e-9)) {
    h = w / r;
  } else {
    w = r * h;
  }
  // Growth goes from the press towards the pointer, and no movement on an axis counts as rightward
  // or downward. Scaling both sides by one factor keeps the ratio when an edge is near.
  const bool rightward = x >= press.x, downward = y >= press.y;
  const double room_x = rightward ? capture::right(b) - press.x : press.x - b.x;
  const double room_y = downward ? capture::bottom(b) - press.y : press.y - b.y;
  // A zero-sized box has no direction to grow in; keep it empty.
  if (w > 0 && h > 0) {
    const double k = std::min({room_x / w, room_y / h, 1.0});
    w *= k;
    h *= k;
  }
  return {rightward ? press.x : press.x - w, downward ? press.y : press.y - h, w, h};
}

Rect resize(const Rect& s, Handle handle, double dx, double dy, std::optional<double> ratio, const Rect& b) {
  const auto hi = static_cast<int>(handle);
  // These tests depend on the numeric order of Handle, clockwise from top_left = 0, so reordering
  // the enum breaks them. A corner moves two edges, a side handle one.
  const bool moves_left = hi == 0 || hi == 6 || hi == 7;
  const bool moves_right = hi == 2 || hi == 3 || hi == 4;
  const bool moves_top = hi == 0 || hi == 1 || hi == 2;
  const bool moves_bottom = hi == 4 || hi == 5 || hi == 6;
  const double sl = s.x, st = s.y, sr = capture::right(s), sb = capture::bottom(s);

  double l = sl, t = st, r = sr, btm = sb;
  // The start rect is at least 32 wide, so these bounds never cross; if it
  // is not (a restored or clipped area), clamp_or_centre keeps them sane.
  if (moves_left) l = capture::clamp_or_centre(sl + dx, b.x, sr - kMinSide);
  if (moves_right) r = capture::clamp_or_centre(sr + dx, sl + kMinSide, capture::right(b));
  if (moves_top) t = capture::clamp_or_centre(st + dy, b.y, sb - kMinSide);
  if (moves_bottom) btm = capture::clamp_or_centre(sb + dy, st + kMinSide, capture::bottom(b));
  if (!ratio) return {l, t, r - l, btm - t};

  const double q = *ratio;
  double w = r - l, h = btm - t;
  // A side handle changes one length, and the other follows from the ratio.
  if (handle == Handle::right || handle == Handle::left) {
    h = w / q;
  } else if (handle == Handle::top || handle == Handle::bottom) {
    w = q * h;
  } else {
    // At a corner the side with the larger relative change leads. From 200 x 100 to 220 x 130 the
    // changes are 0.1 and 0.3, so the height leads and the width is derived.
    const double cw = std::abs(w - s.width) / std::max(s.width, 1.0);
    const double ch = std::abs(h - s.height) / std::max(s.height, 1.0);
    if (cw >= ch) {
      h = w / q;
    } else {
      w = q * h;
    }
  }
  // Deriving a side can take it below the minimum: 32 wide at 16:9 is 18 high, so both sides grow
  // by 32/18 to about 57 x 32. The room limit comes afterwards and can shrink them again.
  const double up = std::max({kMinSide / w, kMinSide / h, 1.0});
  w *= up;
  h *= up;
  // Room runs from the edge that stays put to the bounds. An axis with no moving edge may use the
  // full bounds.
  const double room_x = moves_left ? sr - b.x : moves_right ? capture::right(b) - l : b.width;
  const double room_y = moves_top ? sb - b.y : moves_bottom ? capture::bottom(b) - t : b.height;
  const double k = std::min({room_x / w, room_y / h, 1.0});
  w *= k;
  h *= k;
  // The edge opposite the handle stays fixed, while an axis the handle does not move grows evenly
  // about the start's centre. That centred growth can pass the bounds, which is why clamp_into
  // follows.
  const double x = moves_left ? sr - w : moves_right ? sl : sl + s.width / 2 - w / 2;
  const double y = moves_top ? sb - h : moves_bottom ? st : st + s.height / 2 - h / 2;
  return clamp_into({x, y, w, h}, b);
}

std::optional<Handle> handle_at(const Rect& a, Point p, double tol) {
  const double l = a.x, t = a.y, r = capture::right(a), btm = capture::bottom(a);
  const double cx = a.x + a.width / 2, cy = a.y + a.height / 2;
  auto near = [&](double hx, double hy) { return std::abs(hx - p.x) <= tol && std::abs(hy - p.y) <= tol; };
  // Corners are tested before side midpoints, so they win where the zones overlap on a small area.
  // At 32 wide with tolerance 8, a point 8 from the corner on the top edge is near both and gives
  // the corner.
  if (near(l, t)) return Handle::top_left;
  if (near(r, t)) return Handle::top_right;
  if (near(r, btm)) return Handle::bottom_right;
  if (near(l, btm)) return Handle::bottom_left;
  if (near(cx, t)) return Handle::top;
  if (near(r, cy)) return Handle::right;
  if (near(cx, btm)) return Handle::bottom;
  if (near(l, cy)) return Handle::left;
  return std::nullopt;
}

// Capping the size first keeps bw - w from going negative. In a body 1000 wide, an area 300 wide
// at x 650 moved by 100 stops at 700.
Rect move_within(const Rect& a, double dx, double dy, double bw, double bh) {
  const double w = std::min(a.width, bw), h = std::min(a.height, bh);
  return {std::min(bw - w, std::max(0.0, a.x + dx)), std::min(bh - h, std::max(0.0, a.y + dy)), w, h};
}

bool contains_inclusive(const Rect& a, Point p) {
  return p.x >= a.x && p.x <= capture::right(a) && p.y >= a.y && p.y <= capture::bottom(a);
}

std::optional<Rect> recorded_rect(const Rect& a, Point origin) {
  // Written as a negated >= so that a NaN side is refused too; is_finite then stops infinite sizes
  // and bad positions.
  if (!(a.width >= kMinSide && a.height >= kMinSide) || !capture::is_finite(a)) return std::nullopt;
  const double l = std::round(a.x), t = std::round(a.y);
  // Edges are rounded, not the size: x 10.4 with width 100.3 gives edges 10 and 111, so 101 wide.
  const double r = std::round(a.x + a.width), btm = std::round(a.y + a.height);
  return Rect{origin.x + l, origin.y + t, std::max(r - l, kMinSide), std::max(btm - t, kMinSide)};
}

Point toolbar_origin(const Rect& a, double w, double h) {
  const double left = capture::clamp_or_centre(a.x + a.width / 2 - kToolbarWidth / 2, 12, w - kToolbarWidth - 12);
  const double bottom_edge = capture::bottom(a);
  double top;
  // Below needs the bar plus 12 points on either side: in a body 800 high the area must end above
  // 728. Otherwise an area starting beyond y 100 gets the bar 96 higher, leaving 48 between them.
  if (h - 12 > bottom_edge + 12 + kToolbarHeight) {
    top = bottom_edge + 12;
  } else if (a.y - 60 - 40 > 0) {
    top = a.y - 96;
  } else {
    top = bottom_edge - 60;
  }
  return {std::round(left), std::round(top)};
}

}  // namespace palvoro::area

namespace palvoro::saved_areas {
namespace {

// The larger value, keeping the candidate's when either is NaN.
double max_keep(double candidate, double limit) { return limit > candidate ? limit : candidate; }
double min_keep(double candidate, double limit) { return limit < candidate ? limit : candidate; }

// Negative sides from intersect fail here, and so does NaN, because its comparisons are false.
bool big_enough(const Rect& r) { return r.width >= area::kMinSide && r.height >= area::kMinSide; }

}  // namespace

// Without overlap the sides come out negative: 0 to 100 against a display starting at 200 gives
// width -100.
Rect intersect(const Rect& c, const Rect& d) {
  const double l = max_keep(c.x, d.x), t = max_keep(c.y, d.y);
  const double r = min_keep(c.x + c.width, d.x + d.width), b = min_keep(c.y + c.height, d.y + d.height);
  return {l, t, r - l, b - t};
}

std::optional<Rect> apply_preset(const settings::AreaPreset& p, const DisplayBox& display) {
  Rect candidate = capture::from_settings(p.rect);
  // A size larger than the display still centres: 2000 wide on 1600 starts 200 before the left
  // edge, and the cut leaves the full 1600.
  if (p.display_id && *p.display_id != display.id) {
    candidate.x = display.rect.x + (display.rect.width - p.rect.width) / 2;
    candidate.y = display.rect.y + (display.rect.height - p.rect.height) / 2;
  }
  const Rect cut = intersect(candidate, display.rect);
  if (!big_enough(cut)) return std::nullopt;
  return cut;
}

std::optional<settings::SavedArea> restore_last(const settings::SavedArea& last, std::span<const DisplayBox> displays) {
  for (const DisplayBox& d : displays) {
    if (d.id != last.display_id) continue;
    const Rect cut = intersect(capture::from_settings(last.rect), d.rect);
    // The first display with the right id settles the answer; a remainder that is too small does
    // not fall back to another display.
    if (!big_enough(cut)) return std::nullopt;
    return settings::SavedArea{capture::to_settings(cut), d.id};
  }
  return std::nullopt;
}

std::string preset_label(const settings::AreaPreset& p) {
  // llround has no defined result for NaN or infinity, so those show as 0.
  auto whole = [](double v) { return std::isfinite(v) ? static_cast<long long>(std::llround(v)) : 0LL; };
  return fmt::format("{}   {} \u00d7 {}", p.name, whole(p.rect.width), whole(p.rect.height));
}

// The rectangles must be equal exactly, so a nudge by a fraction of a point ends the match.
bool preset_matches(const settings::AreaPreset& p, const Rect& a, std::uint32_t area_display) {
  return capture::from_settings(p.rect) == a && (!p.display_id || *p.display_id == area_display);
}

bool is_saved(const Rect& a, std::span<const settings::AreaPreset> presets) {
  return std::any_of(presets.begin(), presets.end(), [&](const auto& p) { return capture::from_settings(p.rect) == a; });
}

}  // namespace palvoro::saved_areas
