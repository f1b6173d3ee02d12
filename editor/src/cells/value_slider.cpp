#include "editor/src/cells/value_slider.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/src/widgets/slider.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::cells {

double shown_value(const SliderSpec& spec, double value) {
  const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
  if (std::isnan(value)) return lo;
  return std::clamp(value, lo, hi);
}

SpeedChoice speed_slider(ui_kit::Ui& ui, float width, float box_width, double current,
                         std::optional<double>& dragging) {
  SliderSpec spec;
  spec.min = 0.1;
  spec.max = 24;
  spec.step = 0.01;
  spec.decimals = 2;
  spec.suffix = "\xC3\x97";
  spec.box_width = box_width;
  spec.width = width;
  spec.label = "Speed";
  double v = dragging.value_or(current);
  SpeedChoice out{value_slider(ui, spec, v), std::nullopt};
  const ui_kit::Response& r = out.response;
  if (r.dragged) {
    if (r.changed) dragging = v;
  } else if (dragging) {
    // Chosen only where the drag ended here, not when the slider comes back
    // after one that was left.
    if (r.drag_stopped) out.chosen = *dragging;
    dragging.reset();
  } else if (r.changed) {
    out.chosen = v;
  }
  return out;
}

ui_kit::Response value_slider(ui_kit::Ui& ui, const SliderSpec& spec, double& value) {
  const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
  const float width = std::max(spec.width, 80.0f);
  const ui_kit::Rect area = ui.allocate({width, 28});
  const ui_kit::Id id = ui.widget_id("value-slider", spec.label);
  double shown = shown_value(spec, value);
  // The kit's slider names nothing; the row's label names this one. The
  // number is written out once for both and the box.
  ui_kit::numeric::ValueText value_text;
  ui.access({id, ui_kit::Role::Slider, spec.label,
             spec.reads_as_percent ? slider::percent_words(shown) : value_text.of(shown, spec.decimals) + spec.suffix,
             false, false, !ui.enabled(), false, area});

  // The kit's slider works on the shown (clamped) copy, so a value out of
  // range or not a number is written only when the person moves it.
  slider::SliderSpec kit;
  kit.min = lo;
  kit.max = hi;
  kit.step = spec.step;
  kit.decimals = spec.decimals;
  if (!spec.suffix.empty()) kit.suffix = spec.suffix;
  kit.default_value = spec.reset;
  kit.width = width;
  kit.pill_width = spec.box_width;
  kit.label = spec.label;  // the rail that takes a value set from outside says whose it is
  kit.show_pill = spec.show_box;
  kit.value = &shown;
  kit.value_text = &value_text;
  kit.reads_as_percent = spec.reads_as_percent;
  ui_kit::Ui inner = ui.child(area, ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);
  inner.push_id(id);
  ui_kit::Response r = slider::show(kit, inner);
  if (r.hovered && r.enabled && ui.host().input().double_click && spec.reset) {
    shown = slider::snap(kit, std::clamp(*spec.reset, lo, hi));
    r.changed = true;
  }
  r.changed = r.changed && !(shown == value);
  if (r.changed) value = shown;
  return r;
}

namespace {

ui_kit::Response slider_with_tip(ui_kit::Ui& ui, double& value, std::string_view tip, double max, float width,
                                 bool percent = false) {
  SliderSpec spec;
  spec.reads_as_percent = percent;
  spec.min = 0;
  spec.max = max;
  spec.decimals = 2;
  spec.width = width;
  spec.show_box = false;
  spec.label = std::string(tip);
  const ui_kit::Response r = value_slider(ui, spec, value);
  (void)ui_kit::hover_tooltip(ui, r, tip);
  return r;
}

}  // namespace

ui_kit::Response slider_with_tip(ui_kit::Ui& ui, double& value, std::string_view tip) {
  return slider_with_tip(ui, value, tip, 1, 84);
}

ui_kit::Response enabled_slider_with_tip(ui_kit::Ui& ui, double& value, std::string_view tip, bool disabled) {
  // A volume reads as a percent of the sound as recorded.
  if (!disabled) return slider_with_tip(ui, value, tip, 1.5, 110, true);
  // Drawn in a disabled area of its own, so the rest of `ui` stays enabled;
  // the space it took is then taken in `ui` too.
  ui_kit::Ui off = ui.child({ui.cursor(), ui.max_rect().max});
  off.set_enabled(false);
  const ui_kit::Response r = slider_with_tip(off, value, tip, 1.5, 110, true);
  (void)ui.allocate({110, 28});
  return r;
}

}  // namespace palvoro::cells
