/*
 * Keeps one panel per display in step with a marked area or window. open builds the panels, and
 * update turns the target into a desktop rectangle, which state_on converts for each display. The
 * result goes into an AreaFrameState shared by the Cover and its CoverView, and draw reads it from
 * there to call paint_selection. A window target is followed only as often as update is called.
 */
#include "app/src/capture/area_cover.h"

#include <algorithm>

#include "app/src/capture/window_choices.h"
#include "app/src/native/painter.h"

namespace palvoro::area_cover {
namespace {

constexpr Colour kDim = 0x59000000;
constexpr Colour kHalo = 0x2E11192E;
constexpr Colour kOutline = 0xD94E75D9;
constexpr Colour kBracket = 0xFF5C8AFF;

// One source per thread, so it must be set on the thread that calls update. While it is empty,
// update asks window_choices instead.
WindowFrameSource& frame_source() {
  thread_local WindowFrameSource source;
  return source;
}

}  // namespace

void set_window_frame_source(WindowFrameSource source) { frame_source() = std::move(source); }

void paint_selection(Painter& p, const Rect& bounds, const std::optional<AreaSelection>& sel) {
  if (!sel) return;
  const double x = sel->x, y = sel->y, w = sel->width, h = sel->height;
  // The dimming goes down first so that the halo, outline and brackets lie on top of it.
  if (sel->dim_outside) style::fill_with_hole(p, bounds, {x, y, w, h}, 0, kDim);
  style::stroke_round_rect(p, {x - 4, y - 4, std::max(w + 8, 0.0), std::max(h + 8, 0.0)}, 6, 3, kHalo);
  style::stroke_round_rect(p, {x - 2, y - 2, std::max(w + 4, 0.0), std::max(h + 4, 0.0)}, 3, 1.5, kOutline);
  // An arm is at most a quarter of the shorter side, so the two arms along one edge cannot meet:
  // 40 x 200 gives 10, and 72 or more on both sides gives 18. An empty area gets no brackets.
  const double l = bracket_length(w, h);
  if (!(l > 0)) return;
  const double left = x - 4.5, top = y - 4.5, right = x + w + 4.5, bottom = y + h + 4.5;
  const double segments[8][4] = {
      {left, top, left + l, top},         {left, top, left, top + l},
      {right, top, right - l, top},       {right, top, right, top + l},
      {left, bottom, left + l, bottom},   {left, bottom, left, bottom - l},
      {right, bottom, right - l, bottom}, {right, bottom, right, bottom - l},
  };
  for (const auto& s : segments) style::stroke_line(p, s[0], s[1], s[2], s[3], 3, kBracket);
}

void CoverView::draw(Frame& frame) {
  const AreaFrameState& s = *state_;
  // A display the area does not touch is left unpainted, dimming included.
  if (!s.visible) return;
  paint_selection(frame.painter, frame.body, AreaSelection{s.rect.x, s.rect.y, s.rect.width, s.rect.height, s.dim});
}

// The overlap only decides visibility; the rect keeps its full size and may start at a negative
// offset. An area at x 1900, 200 wide, on a display starting at 1920 becomes x -20, so each
// display paints its own part of one frame.
AreaFrameState state_on(const Rect& r, const display::Point& origin, const display::Point& size, bool dim) {
  const double far_x = std::min(r.x + r.width, origin.x + size.x), far_y = std::min(r.y + r.height, origin.y + size.y);
  const double near_x = std::max(r.x, origin.x), near_y = std::max(r.y, origin.y);
  const bool shows = far_x - near_x >= 1 && far_y - near_y >= 1;
  return {shows, {r.x - origin.x, r.y - origin.y, r.width, r.height}, dim};
}

AreaCover open(AreaTarget target, bool dim, const std::vector<Display>& displays) {
  AreaCover cover;
  cover.target = std::move(target);
  for (const Display& d : displays) {
    auto state = std::make_shared<AreaFrameState>();
    // The dim flag is set here because update carries it through state_on but never writes it
    // back.
    state->dim = dim;
    auto canvas = canvas::create(d.frame, std::make_shared<CoverView>(state));
    panel::CreateOptions options;
    options.click_through = true;
    // Only the frame is the window's: the recorded area and the rest of the
    // desktop stay live and reach no capture of ours. Without a compositing
    // manager nothing blends the dimming or the halo, so the frame is its
    // solid outline and brackets alone.
    options.shaped = true;
    options.name = "Palvoro area frame";
    auto p = panel::create(d.frame, 0, false, canvas, options);
    panel::set_click_through(p, true);
    cover.covers.push_back({{p, canvas, state}, d});
  }
  // The states are filled before the panels are shown, so no panel appears with the default hidden
  // state when it should carry the frame.
  update(cover);
  for (const Cover& c : cover.covers) panel::show_inactive(c.window.panel);
  return cover;
}

void update(AreaCover& cover) {
  std::optional<Rect> r;
  if (const auto* area = std::get_if<AreaTarget::Area>(&cover.target.target)) {
    r = area->rect;
  } else {
    const auto& window = std::get<AreaTarget::Window>(cover.target.target);
    r = frame_source() ? frame_source()(window.window) : window_choices::frame_if_visible(window.window);
  }
  if (!r) {
    // Forgetting the last rect matters: a window that comes back with the same frame would
    // otherwise hit the early return below and stay unmarked.
    cover.last.reset();
    for (Cover& c : cover.covers) {
      if (c.window.state->visible) c.window.update([](AreaFrameState& s) { s.visible = false; });
    }
    return;
  }
  // Skips the work for all displays while the target has not moved.
  if (cover.last && *cover.last == *r && !cover.covers.empty()) return;
  cover.last = r;
  for (Cover& c : cover.covers) {
    AreaFrameState& s = *c.window.state;
    const AreaFrameState next = state_on(*r, c.display.origin, c.display.size, s.dim);
    // Covers whose picture would not change are passed over, either because the rect is the same
    // or because they stay hidden.
    if (s.visible && next.visible && s.rect == next.rect) continue;
    if (!s.visible && !next.visible) continue;
    c.window.update([&](AreaFrameState& st) {
      st.visible = next.visible;
      st.rect = next.rect;
    });
  }
}

// Hidden covers take the flag too, so they are right when the area next reaches them.
void set_dim(AreaCover& cover, bool dim) {
  for (Cover& c : cover.covers) {
    if (c.window.state->dim != dim) c.window.update([&](AreaFrameState& s) { s.dim = dim; });
  }
}

}  // namespace palvoro::area_cover
