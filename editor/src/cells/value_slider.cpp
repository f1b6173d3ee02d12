#include "editor/src/cells/value_slider.h"

#include <algorithm>
#include <cmath>

#include "editor/src/stage/value_box.h"
#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::cells {

double shown_value(const SliderSpec& spec, double value) {
  const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
  if (std::isnan(value)) return lo;
  return std::clamp(value, lo, hi);
}

namespace {

double snapped(const SliderSpec& spec, double v) {
  const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
  if (spec.step && *spec.step > 0) v = lo + std::round((v - lo) / *spec.step) * *spec.step;
  const double scale = std::pow(10.0, double(spec.decimals));
  v = std::round(v * scale) / scale;
  return std::clamp(v, lo, hi);
}

}  // namespace

ui_kit::Response value_slider(ui_kit::Ui& ui, const SliderSpec& spec, double& value) {
  const auto p = ui_kit::theme(ui);
  const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
  const float width = std::max(spec.width, 0.0f);
  const float rail_width = std::max(24.0f, width - (spec.show_box ? spec.box_width + 8 : 0));
  const ui_kit::Rect area = ui.allocate({rail_width, 28});
  const ui_kit::Id id = ui.widget_id("value-slider", spec.label);
  ui_kit::Response r = ui.interact(area, id, ui_kit::Sense::ClickAndDrag);
  const double shown = shown_value(spec, value);
  const auto fraction = [&](double v) { return hi > lo ? float((v - lo) / (hi - lo)) : 0.0f; };
  const float x0 = area.min.x + 7, x1 = area.max.x - 7, cy = area.center().y;

  std::optional<double> next;
  if (r.held && r.enabled) {
    const float t = std::clamp((ui.host().input().pointer.x - x0) / std::max(1.0f, x1 - x0), 0.0f, 1.0f);
    next = snapped(spec, lo + double(t) * (hi - lo));
  }
  if (r.hovered && ui.host().input().double_click && spec.reset) next = snapped(spec, *spec.reset);
  if (r.has_focus) {
    const double unit = spec.step ? *spec.step : std::pow(10.0, -double(spec.decimals));
    if (ui.host().consume_key(ui_kit::Key::Left)) next = snapped(spec, shown - unit);
    if (ui.host().consume_key(ui_kit::Key::Right)) next = snapped(spec, shown + unit);
  }
  if (next && *next != value) {
    value = *next;
    r.changed = true;
  }

  const double drawn = shown_value(spec, value);
  ui.fill_rect({{x0, cy - 2}, {x1, cy + 2}}, 2, p.sunken);
  const float tx = x0 + fraction(drawn) * (x1 - x0);
  ui.fill_rect({{x0, cy - 2}, {tx, cy + 2}}, 2, r.enabled ? p.accent : p.text_disabled);
  if (spec.reset) {
    const float rx = x0 + fraction(shown_value(spec, *spec.reset)) * (x1 - x0);
    ui.circle({rx, cy + 7}, 1.5f, p.text_muted);
  }
  ui.circle({tx, cy}, 7, p.on_strong, 1, p.border);
  ui.access({id, ui_kit::Role::Slider, spec.label, ui_kit::numeric::format_value(drawn, spec.decimals) + spec.suffix, false,
             false, !r.enabled, r.has_focus, area});

  if (spec.show_box) {
    double boxed = drawn;
    value_box::ValueBoxSpec box;
    box.range = std::pair{lo, hi};
    box.decimals = spec.decimals;
    box.step = spec.step;
    if (!spec.suffix.empty()) box.suffix = spec.suffix;
    box.value = &boxed;
    box.width = spec.box_width;
    ui.allocate({8, 1});
    if (slider::show_with_box(ui, box).changed && boxed != value) {
      value = boxed;
      r.changed = true;
    }
  }
  return r;
}

}  // namespace palvoro::cells
