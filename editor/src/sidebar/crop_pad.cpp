/*
 * Draws a small frame with a crop rectangle on it and turns drags into new crop values. The crop
 * is kept in shares of the frame, 0 to 1, and show converts it to points for drawing and back
 * again for dragging. The arithmetic sits in drag_corner and drag_body, which draw nothing and
 * return a new rectangle; show writes that into the caller's crop.
 */
#include "editor/src/sidebar/crop_pad.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui-kit/src/widgets/theme.h"

namespace palvoro::crop_pad {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Vec2;

float pad_height(float width, double ratio) {
  // The finite test has to come before the clamp, which would pass a NaN through. A width of 240
  // with a ratio of 0.5625 gives 135.
  const double h = std::isfinite(ratio) ? ratio * width : 60.0;
  return float(std::clamp(h, 60.0, 220.0));
}

Rect01 drag_corner(const Rect01& crop, int corner, double px, double py) {
  const Rect01 c = crop.clamped();
  double lx = c.x, ly = c.y, hx = c.x + c.width, hy = c.y + c.height;
  px = std::clamp(std::isfinite(px) ? px : lx, 0.0, 1.0);
  py = std::clamp(std::isfinite(py) ? py : ly, 0.0, 1.0);
  const bool low_x = corner == 0 || corner == 2;
  const bool low_y = corner == 0 || corner == 1;
  // The moving edge stops short of the fixed one, so the rectangle can't turn inside out. With hx
  // at 0.8 and the pointer at 0.9, lx becomes 0.75.
  if (low_x) lx = std::min(px, hx - 0.05);
  else hx = std::max(px, lx + 0.05);
  if (low_y) ly = std::min(py, hy - 0.05);
  else hy = std::max(py, ly + 0.05);
  return {lx, ly, hx - lx, hy - ly};
}

Rect01 drag_body(const Rect01& crop, double dx, double dy) {
  const Rect01 c = crop.clamped();
  Rect01 out = crop;
  // The limit is the room the width leaves: x 0.7 and width 0.25 moved by 0.2 would be 0.9 and
  // stops at 0.75.
  out.x = std::clamp(c.x + (std::isfinite(dx) ? dx : 0.0), 0.0, 1 - c.width);
  out.y = std::clamp(c.y + (std::isfinite(dy) ? dy : 0.0), 0.0, 1 - c.height);
  return out;
}

bool show(ui_kit::Ui& ui, Rect01& crop, double ratio) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const float width = ui.max_rect().width();
  const Rect pad = ui.allocate({width, pad_height(width, ratio)});
  ui.rect(pad, 6, p.sunken, 1, p.hairline);
  const Color faint = ui.dark() ? Color{255, 255, 255, 18} : Color{0, 0, 0, 20};
  const Vec2 size{pad.width(), pad.height()};
  for (int i = 1; i <= 2; ++i) {
    const float fx = pad.min.x + size.x * float(i) / 3, fy = pad.min.y + size.y * float(i) / 3;
    ui.line({fx, pad.min.y}, {fx, pad.max.y}, 1, faint);
    ui.line({pad.min.x, fy}, {pad.max.x, fy}, 1, faint);
  }
  const Rect01 c = crop.clamped();
  const Rect r{{float(pad.min.x + size.x * c.x), float(pad.min.y + size.y * c.y)},
               {float(pad.min.x + size.x * (c.x + c.width)), float(pad.min.y + size.y * (c.y + c.height))}};
  const Color shade{0, 0, 0, 110};
  // The top and bottom bands take the full width and the side bands just the height between them,
  // so no spot is shaded twice.
  if (r.min.y > pad.min.y) ui.fill_rect({pad.min, {pad.max.x, r.min.y}}, 0, shade);
  if (r.max.y < pad.max.y) ui.fill_rect({{pad.min.x, r.max.y}, pad.max}, 0, shade);
  if (r.min.x > pad.min.x) ui.fill_rect({{pad.min.x, r.min.y}, {r.min.x, r.max.y}}, 0, shade);
  if (r.max.x < pad.max.x) ui.fill_rect({{r.max.x, r.min.y}, {pad.max.x, r.max.y}}, 0, shade);
  ui.stroke_rect(r, 2, 1.5f, Color::rgb(0xFF976C));

  ui_kit::Host& host = ui.host();
  const ui_kit::Id base = ui.id("crop-pad");
  bool dragged = false;
  // Shrunk by 8 because the corner handles reach 7 points inward; the two drag areas don't
  // overlap.
  const ui_kit::Response body = ui.interact(r.shrink(8), ui_kit::make_id("body", base), ui_kit::Sense::Drag);
  if (body.hovered) host.request_cursor(ui_kit::CursorShape::Grab);
  if (body.dragged) {
    crop = drag_body(crop, body.drag_delta.x / std::max(size.x, 1.0f), body.drag_delta.y / std::max(size.y, 1.0f));
    dragged = true;
  }
  // The order has to match the corner numbers drag_corner takes.
  const Vec2 corners[4] = {r.min, {r.max.x, r.min.y}, {r.min.x, r.max.y}, r.max};
  for (int i = 0; i < 4; ++i) {
    const ui_kit::Response k = ui.interact(Rect::from_size({corners[i].x - 7, corners[i].y - 7}, {14, 14}),
                                           ui_kit::make_id("corner-" + std::to_string(i), base), ui_kit::Sense::Drag);
    if (k.hovered) host.request_cursor(ui_kit::CursorShape::Crosshair);
    ui.fill_rect(Rect::from_size({corners[i].x - 3.5f, corners[i].y - 3.5f}, {7, 7}), 2, Color{255, 255, 255, 255});
    if (k.dragged) {
      // Corners follow the pointer's place rather than its movement, so a corner held back by a
      // limit meets the pointer again when it returns.
      const Vec2 ptr = host.input().pointer;
      crop = drag_corner(crop, i, (ptr.x - pad.min.x) / std::max(size.x, 1.0f),
                         (ptr.y - pad.min.y) / std::max(size.y, 1.0f));
      dragged = true;
    }
  }
  return dragged;
}

}  // namespace palvoro::crop_pad
