#include "editor/src/cells/zoom_target_pad.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::cards_ui {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

std::pair<float, float> zoom_picker_size(float available, std::optional<float> ratio) {
  const float w = std::min(std::max(available, 0.0f), 200.0f);
  float a = 1.6f;
  if (ratio && std::isfinite(*ratio)) a = std::clamp(*ratio, 0.5f, 2.4f);
  return {w, w / a};
}

std::optional<std::pair<double, double>> zoom_target_picker(Ui& ui, std::pair<double, double> target,
                                                            double zoom_scale,
                                                            std::optional<std::pair<ui_kit::Id, float>> picture) {
  const auto p = ui_kit::theme(ui);
  const auto [w, h] = zoom_picker_size(ui_kit::available_width(ui), picture ? std::optional(picture->second) : std::nullopt);
  const Rect r = ui.allocate({w, h});
  const ui_kit::Response resp = ui.interact(r, ui.id("zoom-target-picker"), ui_kit::Sense::ClickAndDrag);
  ui.fill_rect(r, 6, p.sunken);
  if (picture) ui_kit::paint_picture(ui, picture->first, {{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}});
  for (float f : {1.0f / 3, 2.0f / 3}) {
    ui.line({r.min.x + w * f, r.min.y}, {r.min.x + w * f, r.max.y}, 1, p.hairline);
    ui.line({r.min.x, r.min.y + h * f}, {r.max.x, r.min.y + h * f}, 1, p.hairline);
  }
  const double tx = std::isfinite(target.first) ? std::clamp(target.first, 0.0, 1.0) : 0.5;
  const double ty = std::isfinite(target.second) ? std::clamp(target.second, 0.0, 1.0) : 0.5;
  const Vec2 dot{r.min.x + float(tx) * w, r.min.y + float(ty) * h};
  const double scale = std::isfinite(zoom_scale) ? std::max(zoom_scale, 1.0) : 1.0;
  const float hw = float(w / (2 * scale)), hh = float(h / (2 * scale));
  Rect view{{dot.x - hw, dot.y - hh}, {dot.x + hw, dot.y + hh}};
  view.min.x = std::max(view.min.x, r.min.x), view.min.y = std::max(view.min.y, r.min.y);
  view.max.x = std::min(view.max.x, r.max.x), view.max.y = std::min(view.max.y, r.max.y);
  ui.stroke_rect(view, 3, 1.5f, p.accent);
  Color ring = p.accent;
  ring.a = std::uint8_t(ring.a / 2);
  ui.circle(dot, 7, {}, 1, ring);
  ui.circle(dot, 4, p.accent);
  ui.access({resp.id, ui_kit::Role::Button, "Zoom target", fmt::format("{:.2f}, {:.2f}", tx, ty), false, false, false,
             false, r});
  if (resp.hovered || resp.held) ui.host().request_cursor(ui_kit::CursorShape::Crosshair);
  if (resp.pressed || resp.held || resp.clicked || resp.dragged) {
    const Vec2 at = ui.host().input().pointer;
    return std::pair{std::clamp(double((at.x - r.min.x) / std::max(w, 1.0f)), 0.0, 1.0),
                     std::clamp(double((at.y - r.min.y) / std::max(h, 1.0f)), 0.0, 1.0)};
  }
  return std::nullopt;
}

}  // namespace palvoro::cards_ui
