/*
 * Draws the recording control bar, turns its clicks into posted actions and places its window. The
 * functions from configure to ask_discard change a ControlBarState through the window's update,
 * and each paint reads that state to choose between the normal bar and the discard question. Zone
 * numbers given out while painting come back through on_command, so the two must agree. Call
 * configure before begin or begin_paused, because has_level decides whether they keep the level
 * source.
 */
#include "app/src/capture/control_bar.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "app/src/capture/panel_placement.h"
#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"

namespace palvoro::control_bar {
namespace {

// Set by open and read by finish_drag. It does not own the panel, and a second open on the same
// thread replaces it.
thread_local std::weak_ptr<Panel> t_current_bar;

constexpr Colour kQuestionRedPressed = 0xFF4C4CE8;
constexpr Colour kQuestionRedHover = 0xFF7373FF;

// The source is kept only if the state already expects a level and the function is callable. A new
// source starts from 0 with no earlier time, so nothing of the previous one carries over.
void set_level_source(ControlBarState& s, std::function<float()> source) {
  if (s.has_level && source) {
    s.level_source = std::move(source);
    s.last_level_time.reset();
    s.displayed_level = 0;
  } else {
    s.level_source = nullptr;
  }
}

// The parts of the bar that never change (body, outline, top highlight,
// divider, drag handle), drawn once per size and scale and put down whole on
// every later paint: the bar repaints every 16 ms for as long as it exists.
struct StaticLayer {
  // Width, height and scale are what put_static compares before it reuses the pixels. The body
  // rectangle is not compared, so it must follow from these.
  std::uint32_t width = 0, height = 0;
  float scale = 0;
  bool question = false;
  std::shared_ptr<const Pixmap> pixels;
};

// The result is cached, so nothing here may depend on changing state such as paused or elapsed; it
// would freeze at its first value.
void draw_static(Painter& p, const Rect& body, bool question) {
  const double m = body.y + body.height / 2;
  style::fill_round_rect(p, body, 12, palette::kPanel);
  style::stroke_round_rect(p, body, 12, 1, palette::kOutline);
  style::with_clip(p, body, 12, [&] {
    // Starts and ends 12 points in, where the rounded corners of radius 12 give way to the
    // straight edge.
    style::stroke_line(p, body.x + 12, body.y + 0.5, body.x + body.width - 12, body.y + 0.5, 1, palette::kFaint);
  });
  // The question puts its own glyph and text where the handle and divider would be.
  if (question) return;
  style::draw_glyph(p, widgets::glyph(0xEAE2), 14, 0, palette::kDimGrey, 14, m);
  style::stroke_line(p, 160.5, m - 14, 160.5, m + 14, 1, palette::kOutline);
}

void put_static(Painter& p, const Rect& body, bool question) {
  // One entry for each look, so opening or closing the question does not throw the other layer
  // away.
  thread_local StaticLayer cache[2];
  StaticLayer& c = cache[question ? 1 : 0];
  if (!c.pixels || c.width != p.width() || c.height != p.height() || c.scale != p.scale()) {
    auto layer = Painter::create(p.width(), p.height(), p.scale());
    // If no layer can be made, the parts are drawn straight onto the target and the cache is left
    // alone, so the next paint tries again.
    if (!layer) {
      draw_static(p, body, question);
      return;
    }
    draw_static(*layer, body, question);
    c = {p.width(), p.height(), p.scale(), question, std::make_shared<const Pixmap>(std::move(*layer).finish())};
  }
  p.composite(*c.pixels, 0);
}

void paint_question(Frame& f, const Rect& body, double m) {
  Painter& p = f.painter;
  // The buttons are laid out from the right: 98 for Discard, a gap of 6, then 70 for Keep. The
  // text runs from the left and does not move with them.
  const double r = body.x + body.width - 8;
  style::draw_glyph(p, widgets::glyph(0xE4E2), 18, 1, palette::kRed, 38, m);
  style::draw_text(p, "Discard this recording?", Font::sans(13, Font::kSemiBold), palette::kText, 54, m - 7,
                   kAlignLeft);
  style::draw_text(p, "It can\u2019t be undone.", Font::sans(11), palette::kMuted, 54, m + 9, kAlignLeft);
  widgets::button(f, 6, {r - 98 - 6 - 70, m - 16, 70, 32}, "Keep", std::nullopt, widgets::ButtonKind::text, true,
                  std::string("Keep recording  esc"));
  const Rect discard{r - 98, m - 16, 98, 32};
  // The zone uses the same rectangle as the fill below, so the clickable part is the visible part.
  const canvas::ZoneState z = canvas::hit_zone(f, 7, discard, std::string("Throw the recording away"));
  // Pressed takes precedence; otherwise the colour follows the hover amount.
  const Colour fill = z.pressed ? kQuestionRedPressed : style_common::mix_color(palette::kRed, kQuestionRedHover, z.hover);
  style::fill_round_rect(p, discard, 6, fill);
  style::draw_glyph(p, widgets::glyph(0xE4A6), 15, 1, palette::kWhite, r - 98 + 18, m);
  style::draw_text(p, "Discard", Font::sans(13, Font::kSemiBold), palette::kWhite, r - 98 + 31, m, kAlignLeft);
}

}  // namespace

void paint(Frame& f, ControlBarState& s, Clock::time_point now) {
  Painter& p = f.painter;
  const Rect& body = f.body;
  const double m = body.y + body.height / 2;

  // Set before the branch, so the question asks for further frames as well. The time check in
  // expire runs only when the bar paints.
  f.wants_another_frame = true;
  if (expire(s, now)) {
    put_static(p, body, true);
    paint_question(f, body, m);
    return;
  }
  put_static(p, body, false);
  if (s.paused) {
    style::draw_glyph(p, widgets::glyph(0xE39E), 14, 1, palette::kYellow, 34, m);
  } else {
    // e swings between 0 and 1 once per 1.6 of f.time. At 0.4 it is 1, giving radius 9 and no
    // opacity; at 1.2 it is 0, giving radius 6 at 0.25, so the ring fades as it widens.
    const double e = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * f.time / 1.6);
    style::fill_circle(p, 34, m, 6 + 3 * e, style_common::with_alpha(palette::kAccent, std::clamp((1 - e) * 0.25, 0.0, 1.0)));
    style::fill_round_rect(p, {29, m - 5, 10, 10}, 5, palette::kAccent);
  }
  style::draw_text(p, elapsed_text(s.elapsed), Font::mono(14, Font::kMedium), s.paused ? palette::kYellow : palette::kText,
                   48, m, kAlignLeft);
  // Puts the time and the paused state into words, since the drawn text shows the pause only by
  // its colour.
  canvas::describe(f, 9, {ZoneAccess::Kind::Label,
                          "Recorded " + elapsed_text(s.elapsed) + (s.paused ? ", paused" : ""), false, true,
                          {46, m - 10, 58, 20}});

  // The notice, the level meter and the plain glyph share one slot left of the divider, in that
  // order of precedence. While a notice is up, read_level is not called.
  if (s.notice) {
    const canvas::ZoneState z = canvas::hit_zone(f, 8, {108, m - 14, 44, 28}, s.notice->text);
    style::fill_round_rect(p, {108, m - 14, 44, 28}, 6,
                           style_common::with_alpha(palette::kYellow, std::clamp(0.14 + 0.08 * z.hover, 0.0, 1.0)));
    style::draw_glyph(p, widgets::glyph(0xE4E0), 15, 1, palette::kYellow, 130, m);
  } else if (s.has_level) {
    const float level = read_level(s, now);
    style::draw_glyph(p, widgets::glyph(0xE326), 14, 0, palette::kMuted, 118, m);
    widgets::level_bars(f, {128, m - 8, 22, 16}, level, 5, !s.paused);
  } else {
    style::draw_glyph(p, widgets::glyph(0xE328), 14, 0, palette::kDimGrey, 118, m);
  }

  // One value drives the marker feedback: above 0 the marker button is active and the count is
  // shown.
  const double flash = marker_flash(s, now);
  struct Button {
    std::uint32_t id;
    double x;
    char32_t glyph;
    const char* label;
    // Points at a label inside the state, or is null for a button without a shortcut, so a Button
    // must not outlive this paint.
    const std::optional<std::string>* shortcut;
    bool active;
    bool enabled;
  };
  // Buttons are 32 wide and 34 apart, which leaves gaps of 2. The marker button is disabled while
  // paused.
  const Button buttons[] = {
      {1, 168, s.paused ? U'\uE3D0' : U'\uE39E', s.paused ? "Resume" : "Pause", &s.pause_label, s.paused, true},
      {2, 202, U'\uE038', "Restart this take", nullptr, false, true},
      {3, 236, U'\uE244', "Add marker", &s.marker_label, flash > 0, !s.paused},
      {4, 270, U'\uE4A6', "Discard recording", &s.discard_label, false, true},
  };
  for (const Button& b : buttons) {
    const std::optional<std::string> none;
    widgets::icon_button(f, b.id, {b.x, m - 16, 32, 32}, widgets::glyph(b.glyph),
                         tooltip(b.label, b.shortcut ? *b.shortcut : none), b.active, b.enabled);
  }
  // The number rises as it fades: at flash 1 it sits 10 above the middle, at 0.5 it sits 12 above
  // with half the opacity.
  if (flash > 0) {
    style::draw_text(p, std::to_string(s.marker_count), Font::sans(10, Font::kSemiBold),
                     style_common::with_alpha(palette::kAccentLight, flash), 262, m - 10 - 4 * (1 - flash),
                     kAlignCentre);
  }

  // Anchored to the right edge: 76 wide plus a margin of 8 makes the 84. The question returns
  // earlier, so Stop cannot be hit while it is shown.
  const Rect stop{body.x + body.width - 84, m - 16, 76, 32};
  const canvas::ZoneState z = canvas::hit_zone(f, 5, stop, "Stop recording  " + s.stop_label);
  const Colour fill = z.pressed ? palette::kAccentDark : style_common::mix_color(palette::kAccent, palette::kAccentLight, z.hover);
  style::fill_round_rect_shaded(p, stop, 6, fill);
  style::fill_round_rect(p, {stop.x + 13, m - 5, 10, 10}, 2, palette::kInk);
  style::draw_text(p, "Stop", Font::sans(13, Font::kSemiBold), palette::kInk, stop.x + 31, m, kAlignLeft);
}

// The clock is read once, so every timed part of a paint sees the same moment.
void ControlBarView::draw(Frame& frame) { paint(frame, *state_, Clock::now()); }

// The state handler decides what a zone means, and only its effect is mapped to an action here.
// The lambdas capture nothing, so they do not depend on this view still existing.
void ControlBarView::on_command(std::uint32_t zone, ViewResponse& response) {
  switch (control_bar::on_command(*state_, static_cast<int>(zone), Clock::now())) {
    case Effect::toggle_pause: response.effects.push_back([] { posting::post(actions::TogglePause{}); }); break;
    case Effect::restart_take: response.effects.push_back([] { posting::post(actions::RestartTake{}); }); break;
    case Effect::add_marker: response.effects.push_back([] { posting::post(actions::AddMarker{}); }); break;
    case Effect::stop: response.effects.push_back([] { posting::post(actions::StopRecording{}); }); break;
    case Effect::discard: response.effects.push_back([] { posting::post(actions::DiscardRecording{}); }); break;
    case Effect::none: break;
  }
}

// Passes on whether the key was used. Unlike on_command, it adds no effects to the response.
bool ControlBarView::on_key(const KeyEvent& event, ViewResponse&) {
  return control_bar::on_key(*state_, event.key);
}

void ControlBarView::on_window_dragged(ViewResponse& response) { response.effects.push_back([] { finish_drag(); }); }

void finish_drag() {
  const std::shared_ptr<Panel> bar = t_current_bar.lock();
  if (!bar) return;
  const Rect frame = bar->frame;
  // The display is chosen by the bar's centre, so a bar held near its end still snaps to the
  // display it mostly covers.
  const double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  std::optional<Display> target;
  for (const Display& d : panel::displays()) {
    // Half-open ranges give a shared border to one display only: between 0 to 1920 and 1920 to
    // 3840, a centre at 1920 belongs to the second.
    if (cx >= d.frame.x && cx < d.frame.x + d.frame.width && cy >= d.frame.y && cy < d.frame.y + d.frame.height) {
      target = d;
      break;
    }
  }
  // The centre can lie in a gap between displays; the pointer's display is used then.
  if (!target) target = panel::display_under_cursor();
  const capture::Point to = panel_placement::snap_into(frame, target->visible_frame, 48, 16);
  panel::animate_to(bar, {to.x, to.y, frame.width, frame.height}, true);
  posting::post(actions::ControlBarMoved{to.x, to.y});
}

Rect initial_frame(const Display& display, std::span<const Display> all, std::optional<capture::Point> saved,
                   const std::optional<Rect>& keep_clear) {
  const Rect& w = display.visible_frame;
  capture::Point origin{w.x + (w.width - kBarWidth) / 2, w.y + 28};
  // A saved origin counts only if the whole bar fits this work area, give or take 1 point;
  // otherwise the centred default stays.
  if (saved && saved->x >= w.x - 1 && saved->x + kBarWidth <= w.x + w.width + 1 && saved->y >= w.y - 1 &&
      saved->y + kBarHeight <= w.y + w.height + 1)
    origin = *saved;
  std::vector<Rect> work_areas;
  for (const Display& d : all) work_areas.push_back(d.visible_frame);
  // The bar's window holds its shadow around it: that too stays off the
  // area, or a desktop that makes the recorded pictures would show it there
  // (and ours would keep the bar from showing at all).
  std::optional<Rect> clear = keep_clear;
  constexpr double m = canvas::kShadowPoints;
  // Grows the area by m on all four sides, hence 2 * m on the sizes. An area from 100 to 400
  // becomes 100 - m to 400 + m.
  if (clear) clear = Rect{clear->x - m, clear->y - m, clear->width + 2 * m, clear->height + 2 * m};
  origin = panel_placement::clear_of(origin.x, origin.y, kBarWidth, kBarHeight, clear, w, work_areas);
  return {origin.x, origin.y, kBarWidth, kBarHeight};
}

PanelWindow<ControlBarState> open(const Display& display, std::optional<capture::Point> saved,
                                  const std::optional<Rect>& keep_clear) {
  const std::vector<Display> all = panel::displays();
  const Rect frame = initial_frame(display, all, saved, keep_clear);
  auto state = std::make_shared<ControlBarState>();
  auto canvas = canvas::create(frame, std::make_shared<ControlBarView>(state));
  panel::CreateOptions options;
  options.name = "Palvoro control bar";
  auto p = panel::create(frame, 1, false, canvas, options);
  canvas->set_shadow(true);
  // finish_drag depends on this; without it a dragged bar would stay where it was dropped and its
  // new place would not be posted.
  t_current_bar = p;
  return {p, canvas, state};
}

// The lambda moves out of the arguments, so it can run only once for each call. Passing no notice
// leaves an existing one in place.
void configure(const PanelWindow<ControlBarState>& w, Labels labels, bool has_level, std::optional<std::string> notice) {
  w.update([&](ControlBarState& s) {
    s.stop_label = std::move(labels.stop);
    s.pause_label = std::move(labels.pause);
    s.marker_label = std::move(labels.marker);
    s.discard_label = std::move(labels.discard);
    s.has_level = has_level;
    if (notice) s.notice = Notice{std::move(*notice), Clock::now()};
  });
}

// Replaces any earlier notice and starts its time afresh.
void show_notice(const PanelWindow<ControlBarState>& w, std::string text) {
  w.update([&](ControlBarState& s) { s.notice = Notice{std::move(text), Clock::now()}; });
}

void set_paused(const PanelWindow<ControlBarState>& w, bool paused) {
  w.update([&](ControlBarState& s) { s.paused = paused; });
}

// Starts from zero and closes an open discard question, so the question cannot carry over into the
// new take.
void begin(const PanelWindow<ControlBarState>& w, std::function<float()> level_source) {
  w.update([&](ControlBarState& s) {
    s.paused = false;
    s.elapsed = 0;
    s.discard_since.reset();
    set_level_source(s, std::move(level_source));
  });
}

// Leaves elapsed untouched, unlike begin, so the bar goes on showing the time it had.
void begin_paused(const PanelWindow<ControlBarState>& w, std::function<float()> level_source) {
  w.update([&](ControlBarState& s) {
    s.paused = true;
    s.discard_since.reset();
    set_level_source(s, std::move(level_source));
  });
}

// Clears the same fields as begin but keeps the level source in use.
void reset(const PanelWindow<ControlBarState>& w) {
  w.update([](ControlBarState& s) {
    s.paused = false;
    s.elapsed = 0;
    s.discard_since.reset();
  });
}

// elapsed and markers are totals, not increments. Only marker_added stamps the time; a changed
// count alone does not.
void set_progress(const PanelWindow<ControlBarState>& w, double elapsed, std::uint64_t markers, bool marker_added) {
  w.update([&](ControlBarState& s) {
    s.elapsed = elapsed;
    s.marker_count = markers;
    if (marker_added) s.marker_added_at = Clock::now();
  });
}

// Stores a time rather than a flag, because paint passes the current time to expire to decide
// whether the question still shows. Asking again restarts it.
void ask_discard(const PanelWindow<ControlBarState>& w) {
  w.update([](ControlBarState& s) { s.discard_since = Clock::now(); });
}

}  // namespace palvoro::control_bar
