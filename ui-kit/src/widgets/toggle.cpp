/*
 * Draws the switch and the check box by one scheme: claim space including the label, sense a
 * click, flip the caller's bool, then paint from an eased progress value and report the state. The
 * flip comes before the animation and the accessibility node, so both see the new value in the
 * same frame. Progress runs from 0 for off to 1 for on and drives colours as well as shapes. The
 * bool belongs to the caller; only the animation is remembered here, under an id derived from the
 * widget's.
 */
#include "ui-kit/src/widgets/toggle.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kLabelSize = 13;

Palette palette_of(Ui& ui) {
  auto t = theme_handle(ui.host());
  if (t) return ui.dark() ? t->dark : t->light;
  return ui.dark() ? Palette::default_dark() : Palette::default_light();
}

void paint_label(Ui& ui, const std::optional<std::string>& label, float x, float cy, bool enabled, const Palette& p) {
  if (!label || label->empty()) return;
  Vec2 at{std::round(x), std::round(cy - cap_height(ui, font(0, kLabelSize)))};
  ui.text(at, *label, kLabelSize, enabled ? p.text : p.text_disabled);
}

// The 8 is the gap between control and label; it must match the 8 added to the x position where
// the label is painted.
float label_width(const Ui& ui, const std::optional<std::string>& label) {
  return label ? ui.measure_text(*label, kLabelSize).x + 8 : 0;
}

}  // namespace

Response toggle_ui(Ui& ui, Toggle t) {
  Palette p = palette_of(ui);
  bool dummy = false;
  // With no bound value the control works on a local that starts false in every call, so a click
  // is still reported as changed but does not last.
  bool& on = t.on ? *t.on : dummy;
  float lw = label_width(ui, t.label);
  float W = t.compact ? 26 : 32, H = t.compact ? 16 : 18;
  // The label is part of the click area, which is at least 24 high even though the track is 16 or
  // 18.
  Rect alloc = ui.allocate({W + lw, std::max(H, 24.0f)});
  Response r = ui.interact(alloc, ui.widget_id("toggle", t.label ? *t.label : t.accessibility_label.value_or("")),
                           Sense::Click);
  if (r.clicked) {
    on = !on;
    r.changed = true;
  }
  Interaction in = interaction_for(ui, r);
  float w = std::clamp(animate_bool_eased(ui, make_id("on", r.id), on, 0.15f), 0.0f, 1.0f);

  if (ui.is_visible(alloc)) {
    float cy = alloc.center().y;
    Rect track = Rect::from_size({alloc.min.x, cy - H / 2}, {W, H});
    float h = std::clamp(in.hover, 0.0f, 1.0f), pr = std::clamp(in.press, 0.0f, 1.0f);
    // Hover lightens the track by 6% white. Press is mixed in last, so at full press the 10% tint
    // replaces the hover colour instead of adding to it.
    Color off = mix_color(mix_color(p.surface_pressed, mix_color(p.surface_pressed, kWhite, 0.06f), h),
                          mix_color(p.surface_pressed, kWhite, 0.1f), pr);
    Color onc = mix_color(mix_color(p.strong, p.strong_hover, h), p.strong_pressed, pr);
    Color fill = mix_color(off, onc, w);
    if (!in.enabled) fill = fill.scaled(0.45f);
    // The outline fades as the switch turns on and has no width once fully on.
    ui.rect(track, 255, fill, w < 1 ? 1.0f : 0.0f, w < 1 ? p.border.scaled(1 - w) : Color{});

    float d = H - 4;
    // The knob keeps 2 from the track's edges. At full size it is 14 wide and travels from 2 to
    // 16, ending at 30 of 32. Pressing widens it by 4 and shortens the travel by 4, so when on it
    // starts at 12 and still ends at 30.
    Rect knob = Rect::from_size({track.min.x + 2 + w * (W - 4 - d - 4 * pr), track.min.y + 2}, {d + 4 * pr, d});
    if (in.enabled) paint_shadow(ui, knob, 255, 1, 3, Color{0, 0, 0, 90});
    Color kf = mix_color(Color::rgb(0xF6F6F6), p.on_strong, w);
    if (!in.enabled) kf = kf.scaled(0.5f);
    ui.fill_rect(knob, 255, kf);

    if (in.focus > 0) ui.stroke_rect(track.expand(3), 255, 2, p.focus.scaled(in.focus));
    paint_label(ui, t.label, track.max.x + 8, cy, in.enabled, p);
  }

  // Reported even when nothing was painted, with the hidden label standing in for a missing
  // visible one.
  AccessNode n;
  n.id = r.id;
  n.role = Role::Toggle;
  n.label = t.label ? *t.label : t.accessibility_label.value_or("");
  n.selected = on;
  n.checked = on;
  n.disabled = !r.enabled;
  n.rect = alloc;
  ui.access(std::move(n));
  return r;
}

Response toggle(Ui& ui, Toggle t) { return toggle_ui(ui, std::move(t)); }

Response checkbox_ui(Ui& ui, Checkbox c) {
  Palette p = palette_of(ui);
  bool dummy = false;
  bool& checked = c.checked ? *c.checked : dummy;
  float width = 16 + label_width(ui, c.label);
  Rect alloc = ui.allocate({width, 24});
  Response r = ui.interact(alloc, ui.widget_id("checkbox", c.label.value_or("")), Sense::Click);
  if (r.clicked) {
    checked = !checked;
    r.changed = true;
  }
  Interaction in = interaction_for(ui, r);
  // The same progress blends the fill, fades the border and draws the tick.
  float w = std::clamp(animate_bool_eased(ui, make_id("checked", r.id), checked, 0.12f), 0.0f, 1.0f);

  if (ui.is_visible(alloc)) {
    float cy = alloc.center().y;
    Rect box = Rect::from_size({alloc.min.x, cy - 8}, {16, 16});
    float h = std::clamp(in.hover, 0.0f, 1.0f), pr = std::clamp(in.press, 0.0f, 1.0f);
    Color off = mix_color(mix_color(p.sunken, mix_color(p.sunken, kWhite, 0.04f), h), mix_color(p.sunken, kWhite, 0.08f), pr);
    Color onc = mix_color(mix_color(p.strong, p.strong_hover, h), p.strong_pressed, pr);
    Color fill = mix_color(off, onc, w);
    // The dark palette uses fixed greys that brighten with hover and press; the light one uses the
    // palette's border, unaffected by either.
    Color border = p.dark ? mix_color(mix_color(mix_color({48, 48, 48, 48}, {72, 72, 72, 72}, h), {80, 80, 80, 80}, pr), {}, w)
                          : mix_color(p.border, {}, w);
    if (!in.enabled) {
      fill = fill.scaled(0.45f);
      border = border.scaled(0.5f);
    }
    ui.rect(box, 4, fill, 1, border);

    if (w > 0) {
      Vec2 ctr = box.center();
      // Corners of the tick around the box's centre: a short stroke down from A to B, then a long
      // one up to C.
      Vec2 A{ctr.x - 3.6f, ctr.y + 0.2f}, B{ctr.x - 1.0f, ctr.y + 2.8f}, C{ctr.x + 4.0f, ctr.y - 2.6f};
      float l1 = std::hypot(B.x - A.x, B.y - A.y), l2 = std::hypot(C.x - B.x, C.y - B.y);
      // The tick is drawn as if by a pen, by length. The strokes measure about 3.7 and 7.4, so the
      // first is done at a third of the progress; at 0.5 the pen has covered 5.5, all of the first
      // stroke and a quarter of the second.
      float L = w * (l1 + l2);
      Color mark = in.enabled ? p.on_strong : p.on_strong.scaled(0.5f);
      if (L <= l1) {
        float k = L / l1;
        ui.line(A, {A.x + (B.x - A.x) * k, A.y + (B.y - A.y) * k}, 1.8f, mark);
      } else {
        float k = (L - l1) / l2;
        ui.line(A, B, 1.8f, mark);
        ui.line(B, {B.x + (C.x - B.x) * k, B.y + (C.y - B.y) * k}, 1.8f, mark);
      }
    }
    if (in.focus > 0) ui.stroke_rect(box.expand(3), 7, 2, p.focus.scaled(in.focus));
    paint_label(ui, c.label, box.max.x + 8, cy, in.enabled, p);
  }

  AccessNode n;
  n.id = r.id;
  n.role = Role::CheckBox;
  n.label = c.label.value_or("");
  n.selected = checked;
  n.checked = checked;
  n.disabled = !r.enabled;
  n.rect = alloc;
  ui.access(std::move(n));
  return r;
}

Response checkbox(Ui& ui, Checkbox c) { return checkbox_ui(ui, std::move(c)); }

}  // namespace palvoro::ui_kit
