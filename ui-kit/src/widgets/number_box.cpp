/*
 * Draws a rounded frame and runs the shared numeric field over the same rectangle. The settings
 * are worked out first, then the frame is painted from the hover and focus animations, then the
 * field edits a double copy that is narrowed back into the caller's float. The wrappers fill in a
 * NumberBox and go through the same path, so range and rounding rules sit in one place.
 */
#include "ui-kit/src/widgets/number_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {


}  // namespace

NumberBoxSettings number_box_settings(const NumberBox& box) {
  constexpr double kBig = 3.4028234663852886e38;
  double lo = -kBig, hi = kBig;
  if (box.range) {
    lo = double(box.range->first);
    hi = double(box.range->second);
    // A reversed range is turned round because snap_value clamps with std::clamp, which needs min
    // <= max.
    if (lo > hi) std::swap(lo, hi);
  }
  double span = std::fabs(hi - lo);
  unsigned decimals = 2;
  if (box.range) decimals = span >= 100 ? 0 : span >= 10 ? 1 : 2;
  // An explicit count replaces the derived one before the speed is chosen, so it also sets the
  // smallest drag speed.
  if (box.decimals) decimals = *box.decimals;
  double speed;
  if (box.speed) speed = *box.speed;
  else if (std::isfinite(span) && span < 1e6) speed = std::max(span / 300, std::pow(10.0, -double(decimals)));
  else speed = 0.1;
  return {lo, hi, decimals, speed};
}

Response number_box_ui(NumberBox box, Ui& ui) {
  Palette pal = theme(ui);
  float dummy = 0;
  // With no value pointer the edits land in a local and are dropped.
  float& value = box.value ? *box.value : dummy;
  NumberBoxSettings set = number_box_settings(box);
  float width = std::isfinite(box.width) ? box.width : available_width(ui);
  Rect r = ui.allocate({width, 28});
  Response R = ui.interact(r, ui.widget_id("number_box", box.label ? *box.label : box.access_label.value_or("")), Sense::Hover);
  Id box_id = sub_id(R.id, "box");
  bool hovered = r.intersect(ui.clip()).contains(ui.host().input().pointer);
  Id focused = ui.host().focused();
  bool has_focus = focused != 0 && (focused == box_id || focused == sub_id(box_id, "text"));
  Interaction in = interaction(ui, R.id, ui.enabled(), hovered, false, has_focus);

  if (ui.is_visible(r)) {
    float h = std::clamp(in.hover, 0.0f, 1.0f), f = std::clamp(in.focus, 0.0f, 1.0f);
    Color fill = mix_color(pal.sunken, mix_color(pal.sunken, kWhite, 0.03f), h);
    Color border = mix_color(mix_color(pal.hairline, pal.border, h), pal.accent_hover, f);
    if (!in.enabled) {
      fill = fill.scaled(0.6f);
      border = pal.hairline;
    }
    ui.rect(r, 6, fill, 1, border);
    if (in.focus > 0) {
      // A 3-point ring centred on the outline of the rectangle grown by 2.
      ui.stroke_rect(r.expand(3.5f), 9.5f, 3, pal.focus.scaled(in.focus * 0.22f));
    }
  }

  // The numeric field inside the box edits a widened copy of the value.
  numeric::NumericConfig config{box.step, set.min, set.max, set.decimals, false};
  numeric::NumericStyle style;
  style.font = font(0, 13);
  style.suffix = box.suffix;
  style.label = box.label;
  style.value_color = in.enabled ? pal.text : pal.text_disabled;
  style.align = 0;
  double v = double(value);
  Response field = numeric::numeric_field(ui, r, box_id, v, config, set.speed, style, pal);
  // Typing can report a change before the number moves, so the narrowed values are compared too. A
  // NaN held by the caller compares unequal and can be replaced.
  if (field.changed && !(float(v) == value) && std::isfinite(v)) value = float(v);

  AccessNode n;
  n.id = field.id;
  n.role = Role::Slider;
  n.label = box.access_label ? *box.access_label : box.label.value_or("");
  n.value = numeric::format_value(double(value), set.decimals);
  n.disabled = !in.enabled;
  n.rect = r;
  ui.access(std::move(n));
  // Callers get the field's response, with its changed flag, rather than the frame's hover-only
  // one.
  field.rect = r;
  return field;
}

Response percent_box(Ui& ui, const std::string& label, float& value, float width) {
  NumberBox b(value, std::pair{0.0f, 100.0f});
  b.suffix = "%";
  b.decimals = 0;
  b.width = width;
  b.access_label = label;
  return number_box_ui(std::move(b), ui);
}

namespace gradient {

void angle_box(Ui& ui, const std::string& label, float& value) {
  // The span of 720 makes a drag move 720 / 300 = 2.4 per point. Zero decimals shape only the
  // text: 2.4 is stored and shown as 2.
  NumberBox b(value, std::pair{-360.0f, 360.0f});
  b.suffix = "\xC2\xB0";
  b.decimals = 0;
  b.width = 72;
  b.access_label = label;
  number_box_ui(std::move(b), ui);
}

}  // namespace gradient

}  // namespace palvoro::ui_kit
