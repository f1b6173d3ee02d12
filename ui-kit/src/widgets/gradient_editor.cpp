/*
 * Runs the gradient editor for one frame, changing the caller's gradient in place. Handle drags,
 * clicks on the strip and the delete keys are applied before the band is painted; the stop and
 * angle rows run after it, so their edits reach the band on the next frame. The selection is an
 * index into the stops in creation order, kept by the host between frames and clamped whenever
 * stops may have gone. At the end the gradient is compared with a snapshot to decide whether the
 * response is marked changed.
 */
#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/widgets/gradient.h"
#include "ui-kit/src/widgets/number_box.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kBand = 46;
constexpr float kStrip = 24;
// Handle frames reach 7 points either side of their position, so this inset keeps those at 0 and 1
// inside the band.
constexpr float kEnd = 7;
constexpr std::size_t kStripTexels = 256;
constexpr std::string_view kRemoveGlyph = "\xEE\x92\xA6";   // U+E4A6
constexpr std::string_view kReverseGlyph = "\xEE\x82\xA0";  // U+E0A0
constexpr std::string_view kRotateGlyph = "\xEE\x80\xB6";   // U+E036

// Degrees kept in 0..360; an angle that is not a finite number becomes 0.
float wrap_degrees(float a) {
  if (!std::isfinite(a)) return 0;
  // fmod keeps the sign: -90 stays -90 and is lifted to 270 below, while 360 becomes 0.
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360;
  return a;
}

bool differs(float a, float b) { return !(a == b); }  // NaN on either side differs

// Where a stop's handle is drawn: positions outside 0..1 (or not numbers)
// sit at the nearer end; the value itself is left as given.
float shown_position(float p) { return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f); }

}  // namespace

namespace gradient {

// The dial's angle for a pointer offset from its centre: 0 up, 90 right;
// snapped to 15° steps when asked.
float dial_angle(Vec2 d, bool snap) {
  // y grows downwards, hence the minus: an offset of (10, 0) gives 90, and (-10, 0) gives -90,
  // wrapped to 270.
  float a = wrap_degrees(std::atan2(d.x, -d.y) * 57.29578f);
  // Rounding can reach a full turn, as 353 snaps to 360, so the remainder is taken again to give
  // 0.
  if (snap) a = std::fmod(std::round(a / 15) * 15, 360.0f);
  return a;
}

void stop_row(Gradient& g, std::size_t& selected, Ui& row) {
  row.set_spacing({8, row.spacing().y});
  if (g.stops.empty()) return;
  // The empty check must come first: size() - 1 is unsigned and would wrap round to a huge index.
  selected = std::min(selected, g.stops.size() - 1);
  // What is left after the 68-point box, the 28-point button and two 8-point gaps: 300 available
  // gives 188.
  float Wc = std::max(available_width(row) - 68 - 28 - 16, 60.0f);
  Rect cell = row.allocate({Wc, 28});
  Ui child = row.child(cell, Ui::Flow::LeftToRight, Ui::Align::Center);
  color_button(ColorButton{{}, &g.stops[selected].color, 28, true, true, std::string("Stop colour")}, child);

  float v = g.stops[selected].position * 100;
  // Written back only on an edit, so merely showing a position never rounds or alters it.
  if (percent_box(row, "Stop position", v, 68).changed) g.stops[selected].position = v / 100;

  bool can_remove = g.stops.size() > 2;
  Shortcut backspace;
  backspace.key = Key::Backspace;
  Response r;
  // A nested layout, so that disabling covers the remove button and not the rest of the row.
  row.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& cell) {
    cell.set_enabled(can_remove);
    r = button_ui(cell, KitButton::icon_button(std::string(kRemoveGlyph), "Remove stop").with_shortcut(backspace));
  });
  if (r.clicked && g.stops.size() > 2) {
    // Done after the colour and position controls have used this stop, since erasing shifts the
    // later ones down. Removing the last of three moves the selection from 2 to 1.
    g.stops.erase(g.stops.begin() + std::ptrdiff_t(selected));
    selected = std::min(selected, g.stops.size() - 1);
  }
}

void angle_row(Gradient& g, const Palette& pal, Response& bar, Ui& row) {
  row.set_spacing({8, row.spacing().y});
  // An angle given outside the range is normalised even without input, and gradient_editor_ui then
  // counts that as a change: 400 becomes 40.
  g.angle = wrap_degrees(g.angle);
  Rect dial = row.allocate({28, 28});
  Response D = row.interact(dial, row.widget_id("angle_dial", ""), Sense::ClickAndDrag);
  Vec2 c = dial.center();
  Vec2 p = row.host().input().pointer;
  if (D.held) {
    Vec2 d{p.x - c.x, p.y - c.y};
    // Within 2 points of the centre the direction would swing wildly with tiny movements, so the
    // angle is left alone.
    if (std::sqrt(d.x * d.x + d.y * d.y) > 2) {
      float a = dial_angle(d, row.host().input().shift_held);
      if (std::fabs(a - g.angle) > 1.1920929e-7f) {
        g.angle = std::round(a);
        D.changed = true;
      }
    }
  }
  Interaction in = interaction(row, D.id, D.enabled, D.hovered, D.held, D.has_focus);
  float h = std::clamp(in.hover, 0.0f, 1.0f);
  if (row.is_visible(dial)) {
    row.circle(c, 13.5f, mix_color(pal.sunken, mix_color(pal.sunken, Color::rgb(0xFFFFFF), 0.04f), h), 1,
               mix_color(pal.hairline, pal.border, h));
    float rad = g.angle * 0.017453292f;
    // The inverse of dial_angle: at 90 degrees the tip lies 8 points right of the centre.
    Vec2 tip{c.x + 8 * std::sin(rad), c.y - 8 * std::cos(rad)};
    row.line(c, tip, 1.5f, pal.text_secondary);
    row.circle(tip, 2.5f, pal.accent_hover);
    row.circle(c, 1.5f, pal.text_muted);
    // A 2-point ring centred 2 points outside the dial.
    if (in.focus > 0) row.stroke_rect(dial.expand(3), 255, 2, pal.focus.scaled(in.focus));
  }
  AccessNode n;
  n.id = D.id;
  n.role = Role::Slider;
  n.label = "Angle dial";
  n.value = std::to_string(int(std::lround(g.angle)));
  n.disabled = !D.enabled;
  n.rect = dial;
  row.access(std::move(n));
  if (D.changed) bar.changed = true;

  angle_box(row, "Angle", g.angle);
  // The dial rounds to whole degrees, so 359.7 was stored as 360; this brings it to 0, along with
  // whatever the box left out of range.
  g.angle = wrap_degrees(g.angle);

  // Only positions are mirrored (0.25 becomes 0.75); the vector keeps its order, so the selected
  // index still means the same stop.
  if (button_ui(row, KitButton::icon_button(std::string(kReverseGlyph), "Reverse stops")).clicked)
    for (ColorStop& s : g.stops) s.position = 1 - s.position;
  if (button_ui(row, KitButton::icon_button(std::string(kRotateGlyph), "Rotate 90\xC2\xB0")).clicked)
    g.angle = wrap_degrees(g.angle + 90);
}

}  // namespace gradient

Response gradient_editor_ui(Gradient& g, Ui& ui) {
  Palette pal = theme(ui);
  Host& host = ui.host();
  if (g.stops.size() < 2) {
    g.stops = gradient::default_gradient().stops;
    g.angle = 135;
  }
  // Edits are measured against this copy, taken after the default stops are filled in.
  const Gradient snapshot = g;
  // The minimum also keeps the span between L and Rt at 146 points or more, so position_at never
  // divides by zero.
  const float W = std::max(available_width(ui), 160.0f);
  Rect band = ui.allocate({W, kBand});
  Response R = ui.interact(band, ui.widget_id("gradient_editor", ""), Sense::Hover);
  const float top = band.min.y, L = band.min.x + kEnd, Rt = band.max.x - kEnd;
  const Id sel_id = sub_id(R.id, "selected");
  std::size_t selected = 0;
  // The stored index may be stale if the gradient has lost stops since the last frame.
  if (auto* s = host.get<std::size_t>(sel_id)) selected = std::min(*s, g.stops.size() - 1);
  const Vec2 pointer = host.input().pointer;
  // The inverse of the handle placement below: on a 200-point span, 50 points past L is 0.25, and
  // beyond the ends it holds at 0 or 1.
  auto position_at = [&](float x) { return std::clamp((x - L) / (Rt - L), 0.0f, 1.0f); };

  std::vector<Response> handles;
  for (std::size_t i = 0; i < g.stops.size(); ++i) {
    float x = L + (Rt - L) * shown_position(g.stops[i].position);
    Rect hit{{x - 9, top + 25}, {x + 9, top + 45}};
    Response h = ui.interact(hit, sub_id(R.id, "stop", i), Sense::ClickAndDrag);
    if (h.clicked || h.drag_started) selected = i;
    // The stops are not re-sorted, so a handle dragged past another keeps its index, its id and
    // the selection.
    if (h.dragged) g.stops[i].position = position_at(pointer.x);
    handles.push_back(h);
  }

  Rect strip{band.min, {band.min.x + W, top + kStrip}};
  Response sr = ui.interact(strip, sub_id(R.id, "bar"), Sense::Click);
  // A click made by key says nothing about where the pointer is, so it adds no stop.
  if (sr.clicked && !sr.clicked_by_key) {
    float t = position_at(pointer.x);
    // The new stop takes the colour the gradient already shows at t, sampled before it is added.
    g.stops.push_back({t, gradient::sample(g.stops, t)});
    selected = g.stops.size() - 1;
  }

  Rect del = band.expand(4).intersect(ui.clip());
  // The order matters: the keys are consumed only once the pointer is over the band, no control
  // has the focus and more than two stops remain. Otherwise the key press is left for others, such
  // as a number box being typed in.
  if (del.contains(pointer) && host.focused() == 0 && g.stops.size() > 2 &&
      (host.consume_key(Key::Delete) || host.consume_key(Key::Backspace))) {
    g.stops.erase(g.stops.begin() + std::ptrdiff_t(selected));
    selected = std::min(selected, g.stops.size() - 1);
  }

  if (ui.is_visible(band)) {
    checker(ui, strip, 6);
    const std::vector<ColorStop> stops = g.stops;
    Id tex = gradient::strip_texture(host, sub_id(R.id, "tex"), gradient::stops_hash(stops), kStripTexels,
                                     [&](std::size_t i) {
                                       // Texels span the whole strip, while positions 0 and 1 lie
                                       // 7 points in from its ends; position_at clamps those
                                       // margins to the end colours.
                                       float x = band.min.x + W * float(i) / 255.0f;
                                       return gradient::sample(stops, position_at(x));
                                     });
    // The texture coordinates start and end half a texel in (0.5/256 and 255.5/256), at the
    // centres of the outer texels.
    if (const Texture* t = find_texture(host, tex))
      paint_texture(ui, strip, 6, *t, {0.001953125f, 0}, {0.998046875f, 1});
    ui.stroke_rect(strip, 6, 1, Color{30, 30, 30, 30});

    // A stop added this frame has no handle yet, and a removed one leaves a handle too many, so
    // only indices valid in both are used.
    std::size_t count = std::min(g.stops.size(), handles.size());
    for (std::size_t i = 0; i < count; ++i) {
      const ColorStop& s = g.stops[i];
      float x = L + (Rt - L) * shown_position(s.position);
      Interaction in = interaction_for(ui, handles[i]);
      Color H = i == selected ? pal.accent_hover
                              : mix_color(Color::rgb(0xE8E8E8), Color::rgb(0xFFFFFF),
                                          std::clamp(std::max(in.hover, in.press), 0.0f, 1.0f));
      paint_convex(ui, {{x - 4, top + 29}, {x, top + 24}, {x + 4, top + 29}}, H);
      Rect frame{{x - 7, top + 35 - 7}, {x + 7, top + 35 + 7}};
      ui.shadow(frame, 4, 3, {0, 1}, Color{0, 0, 0, 90});
      ui.fill_rect(frame, 4, H);
      Rect sw{{x - 4.5f, top + 35 - 4.5f}, {x + 4.5f, top + 35 + 4.5f}};
      if (s.color.a < 255) checker(ui, sw, 2);
      ui.fill_rect(sw, 2, s.color);
    }
  }
  // Published even when the band is out of view, unlike the painting above.
  for (std::size_t i = 0; i < std::min(g.stops.size(), handles.size()); ++i) {
    AccessNode n;
    n.id = handles[i].id;
    n.role = Role::Slider;
    n.label = "Stop " + std::to_string(i + 1) + " at " + std::to_string(int(std::lround(g.stops[i].position * 100))) + "%";
    n.selected = i == selected;
    n.disabled = !handles[i].enabled;
    n.rect = handles[i].rect;
    ui.access(std::move(n));
  }
  AccessNode sn;
  sn.id = sr.id;
  sn.role = Role::Button;
  sn.label = "Add colour stop";
  sn.rect = strip;
  ui.access(std::move(sn));

  ui.allocate({0, std::max(0.0f, 4 - ui.spacing().y)});
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) { gradient::stop_row(g, selected, row); }, "stop_row");
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) { gradient::angle_row(g, pal, R, row); }, "angle_row");

  // Stored after the rows, because stop_row can remove a stop and move the selection.
  host.put(sel_id, selected);
  bool changed = differs(g.angle, snapshot.angle) || g.stops.size() != snapshot.stops.size();
  // Differing sizes have already set `changed`, which keeps this loop from indexing past the end
  // of the snapshot.
  for (std::size_t i = 0; !changed && i < g.stops.size(); ++i)
    changed = differs(g.stops[i].position, snapshot.stops[i].position) || g.stops[i].color != snapshot.stops[i].color;
  if (changed) R.changed = true;
  return R;
}

}  // namespace palvoro::ui_kit
