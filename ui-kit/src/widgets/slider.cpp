#include "ui-kit/src/widgets/slider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/salted_id.h"

namespace palvoro::slider {

using ui_kit::AccessNode;
using ui_kit::animate_bool_eased;
using ui_kit::available_width;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::FrameInput;
using ui_kit::Host;
using ui_kit::Id;
using ui_kit::Interaction;
using ui_kit::interaction_for;
using ui_kit::Key;
using ui_kit::make_id;
using ui_kit::mix_color;
namespace numeric = ui_kit::numeric;
using ui_kit::paint_focus_ring;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Role;
using ui_kit::Sense;
using ui_kit::theme;
using ui_kit::Ui;

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kDoubleClick = 0.35;  // seconds between the two clicks

bool whole(double x) { return std::fabs(x - std::round(x)) <= 1e-9; }

bool whole_numbers(const SliderSpec& s) { return s.value_u32 != nullptr; }

std::optional<double> step_of(const SliderSpec& s) {
  if (whole_numbers(s)) return s.step.value_or(1.0);
  return s.step;
}

numeric::NumericConfig config(const SliderSpec& s) {
  numeric::NumericConfig c;
  c.step = step_of(s);
  c.min = std::min(s.min, s.max);
  c.max = std::max(s.min, s.max);
  c.decimals = s.decimals.value_or(derived_decimals(s));
  c.integer = whole_numbers(s);
  return c;
}

double read_bound(const SliderSpec& s) {
  if (s.value) return *s.value;
  if (s.value_f32) return double(*s.value_f32);
  if (s.value_u32) return double(*s.value_u32);
  return s.min;
}

void write_bound(const SliderSpec& s, double v) {
  if (s.value) *s.value = v;
  if (s.value_f32) *s.value_f32 = float(v);
  if (s.value_u32) *s.value_u32 = std::uint32_t(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 4294967295.0));
}

// Two readings of the bound value are the same value (NaN included), so a
// value that is not a number is never written back unasked.
bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

unsigned derived_decimals(const SliderSpec& s) {
  if (s.decimals) return *s.decimals;
  if (whole_numbers(s)) return 0;
  if (s.step) {
    double a = std::fabs(*s.step);
    for (unsigned d = 0; d <= 5; ++d, a *= 10)
      if (whole(a)) return d;
    return 6;
  }
  double span = std::fabs(s.max - s.min);
  return span >= 100 ? 0 : span >= 10 ? 1 : 2;
}

double snap(const SliderSpec& s, double x) {
  if (std::isnan(s.min) || std::isnan(s.max)) return x;
  return numeric::snap_value(config(s), x);
}

std::string percent_words(double value) {
  return std::to_string(std::isfinite(value) ? std::lround(value * 100) : 0L) + " %";
}

namespace {

// Where the rail lies in the slider's row, and where a value sits on it.
struct Rail {
  float cy, rail_right, tl, tr, travel;
  double range;
  double min;
  float x_of(double v) const {
    double t = std::clamp((v - min) / range, 0.0, 1.0);
    if (std::isnan(t)) t = 0;
    return float(tl + t * (tr - tl));
  }
};

Rail rail_of(const SliderSpec& s, Rect R) {
  Rail g{};
  g.cy = R.center().y;
  g.rail_right = s.show_pill ? R.max.x - s.pill_width - 10 : R.max.x;
  g.tl = R.min.x + 7;
  g.tr = std::max(g.tl, g.rail_right - 7);
  g.travel = std::max(g.tr - g.tl, 1.0f);
  g.range = std::max(s.max - s.min, kEpsilon);
  g.min = s.min;
  return g;
}

// Presses, drags and double clicks on the rail.
void follow_pointer(const SliderSpec& s, Host& host, const Response& r, Id rid, const Rail& g, double& v) {
  const FrameInput& in = host.input();
  // The drag's and the last click's memory ids are hashed only when a drag
  // or a click needs them.
  const auto drag_id = [rid] { return make_id("drag", rid); };
  const auto click_id = [rid] { return make_id("last-click", rid); };
  // A press away from the knob jumps there; near it the knob is simply taken.
  if (r.drag_started || r.clicked) {
    float px = in.pointer.x;
    if (std::fabs(px - g.x_of(v)) > 10) {
      double t = std::clamp(double(px - g.tl) / g.travel, 0.0, 1.0);
      v = snap(s, s.min + t * g.range);
    }
    if (r.drag_started) host.put<double>(drag_id(), v);
  }
  if (r.dragged) {
    double f = in.alt_held ? 0.1 : 1.0;
    const Id drag = drag_id();
    double* stored = host.get<double>(drag);
    double base = stored ? *stored : v;
    // Unsnapped, so slow drags add up across frames.
    double next = std::clamp(base + f * double(r.drag_delta.x) / g.travel * g.range, s.min, s.max);
    if (!std::isfinite(next)) next = s.min;
    host.put<double>(drag, next);
    v = snap(s, next);
  }
  if (r.drag_stopped) host.forget(drag_id());
  if (r.clicked && !r.clicked_by_key) {
    const Id click = click_id();
    double* last = host.get<double>(click);
    if (last && in.time - *last <= kDoubleClick) {
      if (s.default_value) v = snap(s, *s.default_value);
      host.forget(click);
    } else {
      host.put<double>(click, in.time);
    }
  }
}

// The keys of the focused slider.
void step_by_keys(const SliderSpec& s, Host& host, double range, double& v) {
  const FrameInput& in = host.input();
  bool raise = false, lower = false, shift = in.shift_held, alt = in.alt_held;
  // In a popup Up and Down walk its controls instead.
  const bool walks = host.focus_in_popup();
  for (Key k : {Key::Right, Key::Up, Key::Left, Key::Down}) {
    if (walks && (k == Key::Up || k == Key::Down)) continue;
    ui_kit::KeyPress seen{};
    if (host.consume_key_if([&](const ui_kit::KeyPress& kp) {
          if (kp.key != k) return false;
          seen = kp;
          return true;
        })) {
      (k == Key::Right || k == Key::Up ? raise : lower) = true;
      shift = shift || seen.shift;
      alt = alt || seen.alt;
    }
  }
  const double amount = step_of(s) ? *step_of(s) : range / 100;
  if (raise || lower) {
    double by = amount;
    if (shift) by *= 10;
    else if (alt) by *= 0.1;
    v = snap(s, v + (raise ? by : -by));
  }
  // A page is ten steps; Home and End go to the ends.
  if (host.consume_key(Key::PageUp)) v = snap(s, v + 10 * amount);
  else if (host.consume_key(Key::PageDown)) v = snap(s, v - 10 * amount);
  if (host.consume_key(Key::Home)) v = snap(s, s.min);
  else if (host.consume_key(Key::End)) v = snap(s, s.max);
}

// The box beside the rail that shows the value and takes a typed one.
void show_value_pill(const SliderSpec& s, Ui& ui, const Palette& p, Rect R, Id rid, const Rail& g, bool enabled,
                     numeric::ValueText& value_text, double& v) {
  Host& host = ui.host();
  const FrameInput& in = host.input();
  Rect pill = Rect::from_size({R.max.x - s.pill_width, R.min.y + 2}, {s.pill_width, 24});
  float hover = animate_bool_eased(ui, ui_kit::salted_id(rid, 0x70696c6c), ui.is_visible(pill) && pill.contains(in.pointer), 0.12f);  // "pill"
  Color field = mix_color(p.sunken, mix_color(p.sunken, Color{255, 255, 255, 255}, 0.04f), hover);
  ui.rect(pill, 6, field, 1, mix_color(p.hairline, p.border, hover));
  numeric::NumericStyle st;
  st.font = FontChoice{FontFamily::Medium, 12};
  st.suffix = s.suffix;
  st.value_color = enabled ? p.text : p.text_disabled;
  st.align = 1;
  st.value_text = &value_text;
  // The box says the same value as the rail, under the row's name; the
  // row shows the name beside it, so the box shows the number alone.
  st.access_label = s.label;
  double speed = g.range / g.travel;
  const Id field_id = make_id("field", rid);
  numeric::numeric_field(ui, pill, field_id, v, config(s), speed, st, p);
  // The box is a Tab stop of its own, and shows it has the keyboard (the
  // field it opens for typing too).
  const bool box_focused = host.focused() == field_id || host.focused() == make_id("text", field_id);
  const float focus = animate_bool_eased(ui, ui_kit::salted_id(rid, 0x70666f63), box_focused, 0.12f);  // "pfoc"
  if (ui.is_visible(pill)) paint_focus_ring(ui, pill, 6, focus, p);
}

void draw_rail(const SliderSpec& s, Ui& ui, const Palette& p, const Response& r, const Rail& g, bool enabled,
               double v) {
  const float cy = g.cy, tl = g.tl, tr = g.tr;
  Interaction it = interaction_for(ui, r);
  float a = std::max(it.hover, it.press);
  Color track = mix_color(p.surface_pressed, mix_color(p.surface_pressed, Color{255, 255, 255, 255}, 0.05f), it.hover);
  if (!enabled) track = track.scaled(0.6f);
  ui.fill_rect({{tl - 2, cy - 2}, {tr + 2, cy + 2}}, 2, track);
  float kx = g.x_of(v);
  float from = (s.min < 0 && 0 < s.max) ? g.x_of(0) : tl - 2;
  if (std::fabs(kx - from) > 0.5f) {
    Color fill = enabled ? mix_color(p.strong, p.strong_hover, a) : p.text_disabled;
    ui.fill_rect({{std::min(from, kx), cy - 2}, {std::max(from, kx), cy + 2}}, 2, fill);
  }
  if (s.default_value) {
    float dx = g.x_of(*s.default_value);
    if (std::fabs(dx - kx) >= 7) ui.circle({dx, cy + 7.5f}, 1.5f, p.text_muted.scaled(0.8f));
  }
  if (enabled && a > 0) ui.circle({kx, cy}, 7 + 4 * a, p.strong.scaled(0.18f * a));
  float kr = 6.5f + 0.5f * it.press;
  Rect knob{{kx - kr, cy - kr}, {kx + kr, cy + kr}};
  if (enabled) ui.shadow(knob, kr, 4, {0, 1}, Color{0, 0, 0, 110});
  Color knob_fill = enabled ? Color{246, 246, 246, 255} : Color{128, 128, 128, 255};
  ui.circle({kx, cy}, kr, knob_fill, 0.5f, Color{0, 0, 0, 40});
  paint_focus_ring(ui, knob, kr, it.focus, p);
}

}  // namespace

Response show(const SliderSpec& s, Ui& ui) {
  Host& host = ui.host();
  Palette p = theme(ui);
  float W = s.width && std::isfinite(*s.width) ? *s.width : available_width(ui);
  W = std::max(W, 80.0f);
  Rect R = ui.allocate({W, 28});
  const Rail g = rail_of(s, R);

  const double start = read_bound(s);
  double v = start;
  Id rid = ui.widget_id("slider-rail", "");
  Response r = ui.interact({R.min, {g.rail_right, R.max.y}}, rid, Sense::ClickAndDrag);
  bool enabled = r.enabled;
  if (auto wanted = host.take_value_request(rid); wanted && enabled && std::isfinite(*wanted))
    v = snap(s, std::clamp(*wanted, s.min, s.max));
  follow_pointer(s, host, r, rid, g, v);
  // The arrows, Page Up and Down, Home and End are the focused slider's,
  // whatever shortcut they have elsewhere.
  host.focus_takes_keys(rid, ui_kit::KeyUse::Value);
  if (r.has_focus) step_by_keys(s, host, g.range, v);

  numeric::ValueText own_text;
  numeric::ValueText& value_text = s.value_text ? *s.value_text : own_text;
  if (s.show_pill) show_value_pill(s, ui, p, R, rid, g, enabled, value_text, v);
  if (ui.is_visible(R)) draw_rail(s, ui, p, r, g, enabled, v);

  if (!same_value(v, start)) {
    write_bound(s, v);
    r.changed = true;
  }
  AccessNode n;
  n.id = rid;
  n.role = Role::Slider;
  n.label = s.label;
  n.value = s.reads_as_percent ? percent_words(read_bound(s)) : value_text.of(read_bound(s), derived_decimals(s));
  if (s.suffix && !s.reads_as_percent) n.value += *s.suffix;
  n.disabled = !enabled;
  n.rect = R;
  ui.access(std::move(n), {}, palvoro::ui_kit::AccessValue{s.min, s.max, s.step.value_or(0), read_bound(s), false});
  return r;
}

}  // namespace palvoro::slider
