#include "editor/src/cells/value_box.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::value_box {

std::pair<double, double> ordered_range(const ValueBoxSpec& spec) {
  if (!spec.range) return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  auto [a, b] = *spec.range;
  if (std::isnan(a)) a = -std::numeric_limits<double>::max();
  if (std::isnan(b)) b = std::numeric_limits<double>::max();
  return {std::min(a, b), std::max(a, b)};
}

ValueBoxSpec label(ValueBoxSpec spec, std::string text) {
  spec.label = std::move(text);
  return spec;
}

unsigned decimals_for(const ValueBoxSpec& spec) {
  if (spec.decimals) return *spec.decimals;
  if (!spec.range) return 2;
  const auto [lo, hi] = ordered_range(spec);
  const double span = std::abs(hi - lo);
  if (!std::isfinite(span)) return 2;
  return span >= 100 ? 0 : span >= 10 ? 1 : 2;
}

double speed_for(const ValueBoxSpec& spec) {
  if (spec.speed) return *spec.speed;
  if (!spec.range) return 0.1;
  const auto [lo, hi] = ordered_range(spec);
  const double span = std::abs(hi - lo);
  if (std::isfinite(span) && span < 1'000'000) return std::max(span / 300, std::pow(10.0, -double(decimals_for(spec))));
  return 0.1;
}

}  // namespace palvoro::value_box

namespace palvoro::slider {

using ui_kit::Color;
using ui_kit::Rect;

ui_kit::Response show_with_box(ui_kit::Ui& ui, value_box::ValueBoxSpec spec) {
  const auto [lo, hi] = value_box::ordered_range(spec);
  const unsigned decimals = value_box::decimals_for(spec);
  const double speed = value_box::speed_for(spec);
  const float width = std::isfinite(spec.width) ? spec.width : ui.max_rect().max.x - ui.cursor().x;
  const Rect r = ui.allocate({std::max(0.0f, width), 28});
  // The allocated area's place names it: boxes with the same label stay apart.
  const ui_kit::Id id = ui_kit::make_id("box", ui.id(fmt::format("value-box@{},{}", r.min.x, r.min.y)));
  const ui_kit::Palette p = ui_kit::theme(ui);
  if (ui.is_visible(r)) {
    const ui_kit::Interaction in =
        ui_kit::interaction(ui, id, ui.enabled(), r.contains(ui.host().input().pointer), false, ui.host().focused() == id);
    Color fill = ui_kit::mix_color(p.sunken, ui_kit::mix_color(p.sunken, Color{255, 255, 255, 255}, 0.03f), in.hover);
    Color border = ui_kit::mix_color(ui_kit::mix_color(p.border, p.hairline, in.hover), Color{0xFF, 0x97, 0x6C, 255},
                                     in.focus);
    if (!ui.enabled()) {
      fill = fill.scaled(0.6f);
      border = p.border;
    }
    ui_kit::paint_rounded_rect(ui, r, 6, fill, &border);
    if (in.focus > 0) ui.stroke_rect(r.expand(2), 8, 3, p.focus.scaled(0.22f * in.focus));
  }
  double copy = spec.value ? *spec.value : 0;
  ui_kit::numeric::NumericConfig config;
  config.step = spec.step;
  config.min = lo;
  config.max = hi;
  config.decimals = decimals;
  ui_kit::numeric::NumericStyle style;
  style.font = ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 13};
  style.suffix = spec.suffix;
  style.label = spec.label;
  style.value_color = ui.enabled() ? p.text : p.text_disabled;
  ui_kit::Response resp = ui_kit::numeric::numeric_field(ui, r, id, copy, config, speed, style, p);
  if (resp.changed && spec.value) *spec.value = copy;
  ui_kit::AccessNode node;
  node.id = id;
  node.role = ui_kit::Role::Slider;
  node.label = spec.label.value_or("");
  node.value = ui_kit::numeric::format_value(copy, decimals);
  node.disabled = !ui.enabled();
  node.rect = r;
  ui.access(std::move(node));
  return resp;
}

}  // namespace palvoro::slider
