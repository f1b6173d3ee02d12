/*
 * Places and draws the floating camera bubble and settles it after a drag. open creates the panel,
 * remembers it through hold and asks the preview starter for the live picture; showing it is a
 * separate call. finish_drag later finds the panel through that remembered pointer, so it needs no
 * access to the Bubble.
 */
#include "app/src/capture/camera_bubble.h"

#include <algorithm>
#include <vector>

#include "app/src/capture/panel_placement.h"
#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"

namespace palvoro::camera_bubble {
namespace {

// Weak, so it does not keep a closed bubble alive; current then returns null and finish_drag does
// nothing.
thread_local std::weak_ptr<Panel> t_bubble;

PreviewStarter& starter() {
  thread_local PreviewStarter s;
  return s;
}

// Leaves a margin of 8 on each side, and draw and open both use it so that the ground and the live
// picture line up.
Rect picture_rect(double w, double h) { return {8, 8, std::max(w - 16, 0.0), std::max(h - 16, 0.0)}; }

}  // namespace

void set_preview_starter(PreviewStarter s) { starter() = std::move(s); }

// Sizes include that margin. The wide shape leaves 240 x 135 for the picture, which is 16:9, and
// the circle leaves 176 x 176, for which a radius of 88 is exactly half.
ShapeSize size_of(BubbleShape shape) {
  switch (shape) {
    case BubbleShape::square: return {192, 192, 28};
    case BubbleShape::wide: return {256, 151, 18};
    case BubbleShape::circle: break;
  }
  return {192, 192, 88};
}

void BubblePanelView::draw(Frame& f) {
  Painter& p = f.painter;
  const Rect r = picture_rect(f.body.width, f.body.height);
  // Capped at half the shorter side, as in open, so both round the picture alike.
  const double radius = std::min({size_of(state_->shape).radius, r.width / 2, r.height / 2});
  style::fill_round_rect(p, r, radius, palette::kGround);
  style::draw_glyph(p, widgets::glyph(0xE4DA), 28, 0, palette::kMuted, r.x + r.width / 2, r.y + r.height / 2);
  style::stroke_round_rect(p, {r.x - 1, r.y - 1, r.width + 2, r.height + 2}, radius + 1, 2, 0xd9d9d9d9);
}

void BubblePanelView::on_window_dragged(ViewResponse& response) { response.effects.push_back([] { finish_drag(); }); }

void hold(const std::shared_ptr<Panel>& p) { t_bubble = p; }
std::shared_ptr<Panel> current() { return t_bubble.lock(); }

capture::Point initial_origin(const Display& d, std::span<const Display> all, std::optional<capture::Point> saved,
                              BubbleShape shape, const std::optional<Rect>& keep_clear) {
  const ShapeSize s = size_of(shape);
  const Rect& v = d.visible_frame;
  capture::Point o{v.x + 24, v.y + 24};
  // The test uses the current shape, so a saved spot can stop fitting. In a work area from 0 to
  // 1000, x 800 fits a circle (992) but not the wide shape (1056), which goes to the default
  // corner.
  if (saved && saved->x >= v.x - 1 && saved->x + s.width <= v.x + v.width + 1 && saved->y >= v.y - 1 &&
      saved->y + s.height <= v.y + v.height + 1)
    o = *saved;
  std::vector<Rect> areas;
  for (const Display& x : all) areas.push_back(x.visible_frame);
  return panel_placement::clear_of(o.x, o.y, s.width, s.height, keep_clear, v, areas);
}

Bubble open(const Display& display, std::optional<capture::Point> saved, const std::optional<std::string>& camera_id,
            BubbleShape shape, const std::optional<Rect>& keep_clear) {
  const std::vector<Display> all = panel::displays();
  const ShapeSize s = size_of(shape);
  const capture::Point o = initial_origin(display, all, saved, shape, keep_clear);
  const Rect frame{o.x, o.y, s.width, s.height};
  auto state = std::make_shared<BubbleView>(BubbleView{shape});
  auto canvas = canvas::create(frame, std::make_shared<BubblePanelView>(state));
  panel::CreateOptions options;
  options.name = "Palvoro camera";
  auto p = panel::create(frame, 1, false, canvas, options);
  canvas->set_shadow(true);
  hold(p);
  Bubble b{{p, canvas, state}, nullptr};
  const Rect pic = picture_rect(s.width, s.height);
  // Without a starter the preview stays null and the bubble shows only the ground and glyph.
  if (starter()) b.preview = starter()(camera_id, canvas, pic, std::min({s.radius, pic.width / 2, pic.height / 2}));
  canvas->request_repaint();
  return b;
}

void show(const Bubble& b) { panel::show(b.window.panel, false); }

void finish_drag() {
  const std::shared_ptr<Panel> p = current();
  if (!p) return;
  // The display is chosen by the pointer, not by where most of the bubble lies.
  const Display d = panel::display_under_cursor();
  const capture::Point to = panel_placement::snap_into(p->frame, d.visible_frame, 48, 8);
  panel::animate_to(p, {to.x, to.y, p->frame.width, p->frame.height}, true);
  // Posts the snap target, not a position read back from the panel.
  posting::post(actions::BubbleMoved{to.x, to.y});
}

}  // namespace palvoro::camera_bubble
