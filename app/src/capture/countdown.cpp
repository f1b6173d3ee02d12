/*
 * Draws the countdown dial and turns presses and keys into posted actions. The deadline in the
 * shared CountdownState drives it: paint takes the time left, look_at turns that into a number,
 * ring and fades, and the dial is redrawn frame after frame. Nothing here starts the recording or
 * closes the panel when time runs out; the dial then shows its "Starting…" look. open builds the
 * panel, and the restart functions move the deadline of one that exists.
 */
#include "app/src/capture/countdown.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "app/src/native/painter.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"

namespace palvoro::countdown {
namespace {

constexpr Colour kDialShadow = 0x8C000000;
constexpr Colour kDial = 0xF01B1919;
constexpr Colour kDialEdge = 0x1F1F1F1F;
constexpr Colour kTrack = 0x12121212;
constexpr Colour kBlue = 0xFF5C8AFF;
constexpr Colour kBright = 0xFFF2F5F7;
constexpr Colour kGrey = 0xFFA4ABB0;

void dial(Painter& p, double cx, bool shadow) {
  if (shadow) {
    style::with_shadow(p, 16, 40, kDialShadow, [&] { style::fill_circle(p, cx, 120, 92, kDial); });
  } else {
    // Its dark half-opaque part would be a hard black ring around the dial.
    style::fill_circle(p, cx, 120, 92, kDial);
  }
  style::stroke_round_rect(p, {cx - 92, 28, 184, 184}, 92, 1, kDialEdge);
  style::stroke_arc(p, cx, 120, 78, 0, 2 * std::numbers::pi, 6, kTrack);
}

}  // namespace

// The words the countdown draws, as a screen reader reads them.
constexpr std::uint32_t kWordsZone = 90, kHintZone = 91;

void paint(Frame& f, const CountdownState& s, Clock::time_point now) {
  Painter& p = f.painter;
  const double cx = f.body.width / 2;
  const double remaining = std::chrono::duration<double>(s.deadline - now).count();
  // Asked for in both looks, as the ring and the spinner move with time and would otherwise stand
  // still.
  f.wants_another_frame = true;
  // Past the deadline 0 goes in, and look_at answers with the starting look even if s.starting is
  // false.
  const Look look = look_at(remaining > 0 ? remaining : 0, s.starting);
  const std::string back = s.esc_goes_back ? "to go back" : "to cancel";
  dial(p, cx, f.blended);
  if (look.starting) {
    const double t = f.time;
    // An arc 1.6 radians long that turns 4 radians a second, so once round takes about 1.6 s.
    style::stroke_arc(p, cx, 120, 78, 4 * t, 4 * t + 1.6, 6, kBlue);
    style::draw_text(p, "Starting\u2026", Font::sans(17, Font::kSemiBold), kBright, cx, 114, kAlignCentre);
    style::draw_text(p, "Preparing the capture", Font::sans(12), kGrey, cx, 136, kAlignCentre);
    const std::vector<widgets::PillItem> items{{"esc", true}, {back, false}};
    widgets::hint_pill(f, cx, f.body.height - 30, items);
    canvas::describe(f, kWordsZone, {ZoneAccess::Kind::Label, "Starting\u2026 Preparing the capture", false, true,
                                     {cx - 80, 100, 160, 44}});
    canvas::describe(f, kHintZone, {ZoneAccess::Kind::Label, "esc " + back, false, true,
                                    {0, f.body.height - 45, f.body.width, 30}});
    return;
  }
  const double top = -std::numbers::pi / 2;
  // With a ring of 0.25 the arc runs from -π/2 to 0, a quarter of the circle; with 1 it closes.
  style::stroke_arc(p, cx, 120, 78, top, 2 * std::numbers::pi * look.ring + top, 6, kBlue);
  style::draw_text(p, std::to_string(look.number), Font::mono(look.number_size, Font::kMedium),
                   widgets::scaled(kBright, look.number_fade), cx, 120, kAlignCentre);
  // A 7-point square with a corner radius of 3.5 is a full dot, centred at y = 60.5 + 3.5 = 64.
  style::fill_round_rect(p, {cx - 3.5, 60.5, 7, 7}, 3.5, widgets::scaled(kBlue, look.dot_fade));
  const std::vector<widgets::PillItem> items{{"Click to start now", false}, {"esc", true}, {back, false}};
  widgets::hint_pill(f, cx, f.body.height - 30, items);
  // The number and the hint, for a screen reader's review of the window.
  canvas::describe(f, kWordsZone, {ZoneAccess::Kind::Label, std::to_string(look.number), false, true,
                                   {cx - 50, 70, 100, 100}});
  canvas::describe(f, kHintZone, {ZoneAccess::Kind::Label, "Click to start now, esc " + back, false, true,
                                  {0, f.body.height - 45, f.body.width, 30}});
}

void CountdownView::draw(Frame& frame) { paint(frame, *state_, Clock::now()); }

bool CountdownView::on_key(const KeyEvent& event, ViewResponse& response) {
  // The namespace is needed: a plain on_key would find this method and not the function that maps
  // key codes.
  switch (countdown::on_key(event.key)) {
    case KeyEffect::start_now: response.effects.push_back([] { posting::post(actions::CountdownStartNow{}); }); return true;
    case KeyEffect::cancel: response.effects.push_back([] { posting::post(actions::CountdownCancel{}); }); return true;
    case KeyEffect::unhandled: break;
  }
  return false;
}

// A press anywhere on the panel starts at once; position and click count are not looked at.
bool CountdownView::on_press(double, double, std::uint32_t, ViewResponse& response) {
  response.effects.push_back([] { posting::post(actions::CountdownStartNow{}); });
  return false;
}

// Centres the panel on the full display frame, not the work area. On a 1920 × 1080 display at 0, 0
// it gives x = (1920 - 280) / 2 = 820 and y = (1080 - 300) / 2 = 390.
Rect frame_on(const Display& d) {
  return {d.frame.x + (d.frame.width - kWidth) / 2, d.frame.y + (d.frame.height - kHeight) / 2, kWidth, kHeight};
}

PanelWindow<CountdownState> open(const Display& display, Clock::duration duration) {
  auto state = std::make_shared<CountdownState>();
  state->duration = duration;
  state->deadline = Clock::now() + duration;
  state->starting = duration == Clock::duration::zero();
  const Rect frame = frame_on(display);
  // The view and the returned window share one state, so a later restart changes what the next
  // draw reads.
  auto canvas = canvas::create(frame, std::make_shared<CountdownView>(state));
  panel::CreateOptions options;
  options.name = "Palvoro countdown";
  auto p = panel::create(frame, 2, true, canvas, options);
  return {p, canvas, state};
}

void restart(const PanelWindow<CountdownState>& w, Clock::duration duration) {
  // Only the deadline moves; what Escape is said to do stays as it was.
  w.update([&](CountdownState& s) { s.deadline = Clock::now() + duration; });
}

void restart_going_back(const PanelWindow<CountdownState>& w, Clock::duration duration) {
  w.update([&](CountdownState& s) {
    s.deadline = Clock::now() + duration;
    // Changes the words of the hint only: Escape posts the same CountdownCancel either way.
    s.esc_goes_back = true;
  });
}

}  // namespace palvoro::countdown
