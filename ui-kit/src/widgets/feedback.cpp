/*
 * Draws the busy spinner, the progress bar and the empty state, keeping what must outlive a frame
 * in the host. The two indicators claim their space, paint only if visible, and publish their
 * access node either way. Their endless motion comes from the host's clock, so it goes on only
 * while they ask for another repaint. The empty state draws in a child column and then claims the
 * height used in the caller's layout; its action row is centred from the width measured a frame
 * earlier.
 */
#include "ui-kit/src/widgets/feedback.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::feedback {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kTextSize = 12;

}  // namespace

KitProgressBar progress_bar(float fraction) {
  KitProgressBar b;
  // NaN is replaced first because std::clamp would hand it back unchanged.
  b.fraction = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
  return b;
}

// The default value has no fraction, which progress_bar_ui draws as a sliding segment.
KitProgressBar progress_bar_indeterminate() { return {}; }

Response spinner_ui(Ui& ui, const BusySpinner& sp) {
  Color c = sp.color.value_or(theme(ui).text_secondary);
  float size = std::isfinite(sp.size) ? std::max(0.0f, sp.size) : 0;
  Rect r = ui.allocate({size, size});
  Response resp = ui.interact(r, ui.widget_id("spinner", ""), Sense::Hover);
  if (ui.is_visible(r)) {
    // An eighth of the size, held to 1.5 to 3 points: size 16 gives a stroke of 2 and a radius of
    // 6, so the arc covers 5 to 7 points from the centre.
    float w = std::clamp(size * 0.125f, 1.5f, 3.0f);
    float radius = size / 2 - w;
    Vec2 ctr = r.center();
    ui.circle(ctr, radius + w / 2, {}, w, c.scaled(0.18f));  // stroke centred on the radius
    float t = float(ui.host().time());
    // One turn takes 0.8 s: at t = 0.2 the arc starts a quarter turn round.
    float start = std::fmod(t * kTwoPi / 0.8f, kTwoPi);
    std::vector<Vec2> pts;
    pts.reserve(25);
    for (int i = 0; i < 25; ++i) {
      // 25 points make 24 steps over 1.759 radians, an arc of about 101 degrees.
      float a = start + float(i) * 1.7592919f / 24;
      pts.push_back({ctr.x + radius * std::cos(a), ctr.y + radius * std::sin(a)});
    }
    ui.polyline(std::move(pts), c == Color{} ? 0.0f : w, c);
    // Asked for only inside the visibility test, so a spinner out of view does not keep frames
    // coming.
    ui.host().request_repaint();
  }
  AccessNode n;
  n.id = resp.id;
  n.role = Role::ProgressBar;
  n.label = "Loading";
  n.rect = r;
  ui.access(std::move(n));
  return resp;
}

Response spinner(Ui& ui, const BusySpinner& s) { return spinner_ui(ui, s); }

Response progress_bar_ui(Ui& ui, const KitProgressBar& bar) {
  Palette pal = theme(ui);
  // A missing or non-finite width means the full width available; a negative one becomes 0.
  float W = bar.width && std::isfinite(*bar.width) ? std::max(0.0f, *bar.width) : ui.max_rect().width();
  float H = bar.label ? 26 : 6;
  Rect r = ui.allocate({W, H});
  // Known by its place, not its label: the label tells how far it got
  // ("About 5 s left"), and a bar that changed it is the same bar.
  Response resp = ui.interact(r, ui.widget_id("progress", ""), Sense::Hover);
  // The field is public and may not have come through progress_bar, so it is made valid again
  // here.
  float fraction = bar.fraction ? std::clamp(std::isnan(*bar.fraction) ? 0.0f : *bar.fraction, 0.0f, 1.0f) : 0;
  // `shown` is the eased value that gets painted; the access node below reports the target
  // `fraction` instead.
  float shown = bar.fraction ? animate_value(ui, make_id("p", resp.id), fraction, 0.18f) : 0;
  if (bar.fraction && shown != fraction) ui.host().request_repaint();

  if (ui.is_visible(r)) {
    float cap = cap_height(ui, font(0, kTextSize));
    if (bar.label) ui.text({std::round(r.min.x), std::round(r.min.y + 7 - cap)}, *bar.label, kTextSize, pal.text_secondary);
    Rect track{{r.min.x, r.max.y - 6}, {r.min.x + W, r.max.y}};
    ui.fill_rect(track, 255, pal.surface_pressed);
    Color tone = pal.tone(int(bar.tone));
    if (bar.fraction) {
      // A started bar is at least as long as the track is high: 1% of 200 points would be 2 and is
      // drawn as 6. At exactly 0 nothing is filled.
      if (shown > 0) ui.fill_rect({track.min, {track.min.x + std::max(W * shown, 6.0f), track.max.y}}, 255, tone);
    } else {
      float t = float(ui.host().time());
      float u = std::fmod(t, 1.4f) / 1.4f;
      // Cubic ease in and out over a 1.4 s sweep; both halves meet at e = 0.5 when u = 0.5.
      float e = u < 0.5f ? 4 * u * u * u : 0.5f * std::pow(2 * u - 2, 3.0f) + 1;
      float s = 0.32f * W;
      // Runs from just left of the track (e = 0) to its right end (e = 1). With W = 100 the
      // segment is 32 long, and at e = 0.5 it covers 34 to 66.
      float left = track.min.x + W * e - (1 - e) * s;
      // Only the part inside the track is filled; at the start of a sweep that part is empty.
      float a = std::max(left, track.min.x), b = std::min(left + s, track.min.x + W);
      if (b > a) {
        Ui clipped = ui.child(ui.max_rect());
        clipped.set_clip(track);
        clipped.fill_rect({{a, track.min.y}, {b, track.max.y}}, 255, tone);
      }
      ui.host().request_repaint();
    }
  }
  AccessNode n;
  n.id = resp.id;
  n.role = Role::ProgressBar;
  n.label = bar.label.value_or("");
  std::optional<AccessValue> value;
  if (bar.fraction) {
    n.value = std::to_string(double(fraction));
    value = AccessValue{0, 1, 0, double(fraction), false};
  }
  n.rect = r;
  ui.access(std::move(n), {}, value);
  return resp;
}

Response progress_bar_widget(Ui& ui, const KitProgressBar& bar) { return progress_bar_ui(ui, bar); }

}  // namespace palvoro::ui_kit::feedback

namespace palvoro::ui_kit::empty_state {

EmptyState body(EmptyState state, std::string text) {
  state.body = std::move(text);
  return state;
}

namespace {

// The block's column; what it drew is claimed in the caller's layout.
void draw_block(Ui& ui, const EmptyState& state, const std::function<void(Ui&)>& actions, float x, float width) {
  const Palette p = theme(ui);
  const Rect area = ui.max_rect();
  Ui col = ui.child({{x, ui.cursor().y}, {x + width, area.max.y}}, Ui::Flow::TopDown, Ui::Align::Center);
  // With no automatic spacing, the empty allocations below are the exact gaps between the parts.
  col.set_spacing({0, 0});
  const Rect tile = col.allocate({56, 56});
  paint_rounded_rect(col, tile, 14, p.surface, &p.border);
  paint_hairline(col, tile.shrink(0.5f), 14, p.highlight);
  paint_text_centered(col, state.icon, tile.center().x, tile.center().y, 26, p.text_secondary);
  col.allocate({0, 4});
  const Galley title = col.layout_text(TextLayout::single(state.title, {FontFamily::SemiBold, 15}, p.text, width));
  const Rect tr = col.allocate(title.size);
  col.galley(tr.min, title);
  // The title is painted as a laid-out galley, so its label node is published by hand.
  col.access({col.id(state.title), Role::Label, state.title, {}, false, false, false, false, tr});
  if (state.body) {
    col.allocate({0, 2});
    TextLayout layout = TextLayout::single(*state.body, {FontFamily::Proportional, 13}, p.text_secondary, width);
    layout.halign = 0.5f;
    const Galley body = col.layout_text(layout);
    const Rect br = col.allocate({width, body.size.y});
    col.galley({br.center().x - body.size.x / 2, br.min.y}, body);
  }
  col.allocate({0, 16});
  if (actions) {
    // The row is centred from the width its buttons took last frame; wider
    // than the column it overhangs both sides alike.
    float& used = col.host().get_or<float>(col.id("actions_w"), 0.f);
    const float top = col.cursor().y;
    const float avail = width;
    // With a 340-point column, buttons that took 400 get a row starting 30 points left of it;
    // buttons that took 200 get a 340-point row with a 70-point spacer in front.
    const float w = std::max(used, avail);
    const float start = x + width / 2 - w / 2;
    Ui row = col.child({{start, top}, {start + w, top + 28}}, Ui::Flow::LeftToRight, Ui::Align::Center);
    if (avail > used) row.allocate({std::round((avail - used) / 2 * 32) / 32, 1});
    const Rect got = row.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& buttons) { actions(buttons); },
                                "empty-state-actions");
    // On the first frame `used` is 0, so the buttons start at the column's middle; the repaint
    // centres them. The half-point tolerance keeps tiny differences in measurement from asking for
    // frames without end.
    if (std::abs(got.width() - used) > 0.5f) {
      used = got.width();
      col.host().request_repaint();
    }
    col.allocate({width, std::max(got.height(), 28.0f)});
  }
  // Allocating in `col` did not move the caller's cursor, so the whole height is claimed here in
  // one piece.
  ui.allocate({width, col.cursor().y - ui.cursor().y});
}

}  // namespace

void show(Ui& ui, EmptyState state, const std::function<void(Ui&)>& actions) {
  const Rect area = ui.max_rect();
  const float width = std::min(area.width(), state.max_width);
  // The left edge is rounded to a whole point.
  draw_block(ui, state, actions, std::round(area.center().x - width / 2), width);
}

}  // namespace palvoro::ui_kit::empty_state
