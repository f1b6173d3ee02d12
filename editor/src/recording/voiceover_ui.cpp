/*
 * Paints the countdown over the whole screen and the pill shown while recording, both on the
 * foreground layer. The small functions above them turn times and levels into text and fractions
 * and accept non-finite input, so the painting code needs no checks of its own. Nothing is kept
 * between frames: the caller passes the remaining or elapsed time and learns from recording_pill
 * whether Stop was clicked.
 */
#include "editor/src/recording/voiceover_ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "editor/src/recording/countdown_badge.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::voiceover_ui {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Vec2;

namespace {
constexpr Color kAccent = Color::rgb(0xFF8A5C);
}

// Rounds up, so 2.3 s left shows 3 and the last second shows 1 rather than 0. The upper cap keeps
// the cast in range where unsigned long has 32 bits.
unsigned long countdown_number(double remaining) {
  if (!std::isfinite(remaining)) return 1;
  const double n = std::ceil(remaining);
  return n < 1 ? 1 : n > 4294967295.0 ? 4294967295ul : static_cast<unsigned long>(n);
}

// The fraction of the current second: 2.25 s left gives 0.25, a quarter ring. The ring empties
// once a second and is full again just after each whole number.
double countdown_arc(double remaining) {
  if (!std::isfinite(remaining)) return 0;
  return std::clamp(remaining - std::trunc(remaining), 0.0, 1.0);
}

std::string elapsed_text(double seconds) {
  const double ms = std::isfinite(seconds) ? std::max(seconds * 1000, 0.0) : 0.0;
  const auto c = static_cast<unsigned long long>(std::floor(ms / 10));
  return fmt::format("{}:{:02}.{:02}", c / 6000, (c / 100) % 60, c % 100);
}

// Maps -60 dB to 0 and 0 dB to 1: a level of 0.1 is -20 dB and fills two thirds. The floor of
// 0.00001 keeps zero and negative levels out of the logarithm.
double level_fill(float level) {
  const double l = std::isfinite(level) ? std::max(double(level), 0.00001) : 0.00001;
  return std::clamp((20 * std::log10(l) + 60) / 60, 0.0, 1.0);
}

void countdown_overlay(ui_kit::Ui& ui, double remaining, std::string_view caption) {
  ui_kit::Ui layer = ui.child(ui.max_rect());
  layer.set_layer(ui_kit::Layer::Foreground);
  // Uses the host's screen rather than the bounds of ui, so the dimming and the centre don't
  // depend on where the caller draws.
  const Rect r = Rect::from_size({0, 0}, ui.host().input().screen);
  const Vec2 c = r.center();
  layer.fill_rect(r, 0, Color{0, 0, 0, 110});
  layer.circle(c, 74, Color{0, 0, 0, 140}, 0, Color{});
  layer.circle(c, 64, Color{}, 4, Color{40, 40, 40, 40});
  layer.polyline(stage::arc_points(c, 64, countdown_arc(remaining) * 2 * std::numbers::pi), 4, kAccent);
  const std::string number = fmt::format("{}", countdown_number(remaining));
  const FontChoice big{FontFamily::SemiBold, 56};
  const Vec2 ns = layer.measure_text(number, big);
  layer.text({c.x - ns.x / 2, c.y - ns.y / 2}, number, big, Color{255, 255, 255, 255});
  const FontChoice small{FontFamily::Medium, 13};
  const Vec2 cs = layer.measure_text(caption, small);
  layer.text({c.x - cs.x / 2, c.y + 98 - cs.y / 2}, std::string(caption), small, Color{220, 220, 220, 255}.scaled(220.f / 255));
}

bool recording_pill(ui_kit::Ui& ui, std::string_view label, double elapsed, std::optional<float> level) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const Rect screen = Rect::from_size({0, 0}, ui.host().input().screen);
  const Rect pill = Rect::from_size({screen.center().x - 180, screen.min.y + 56}, {360, 40});
  ui_kit::Ui area = ui.child(pill);
  area.set_layer(ui_kit::Layer::Foreground);
  area.push_id("voiceover-recording");
  ui_kit::paint_shadow(area, pill, 8, 10, 28, p.shadow);
  area.rect(pill, 8, p.surface, 1, p.border);
  ui_kit::Ui row = area.child(pill.shrink(8), ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);

  // The pulsing dot.
  const double t = std::isfinite(elapsed) ? elapsed : 0;
  // Swings between 0.65 and 1. Taking the absolute value of the sine halves its period, so the dot
  // pulses about every 0.79 s.
  const float s = float(std::abs(std::sin(4 * t)) * 0.35 + 0.65);
  auto channel = [&](float v) { return std::uint8_t(std::clamp(std::lround(v * s), 0l, 255l)); };
  const Rect dot = row.allocate({14, 24});
  // The colour of kAccent, with alpha scaled along with the three colour channels, so the dot
  // fades as well as darkens.
  row.circle(dot.center(), 5, Color{channel(255), channel(138), channel(92), channel(255)}, 0, Color{});

  const FontChoice label_font{FontFamily::SemiBold, 12};
  const Vec2 ls = row.measure_text(label, label_font);
  // Each allocate takes the next piece of the row, so the order of these blocks is the order on
  // screen, and a longer label pushes the time, meter and button to the right.
  const Rect lr = row.allocate({ls.x, 24});
  row.text({lr.min.x, lr.center().y - ls.y / 2}, std::string(label), label_font, p.text);

  const std::string time = elapsed_text(elapsed);
  const FontChoice mono{FontFamily::Monospace, 12};
  const Vec2 ts = row.measure_text(time, mono);
  const Rect tr = row.allocate({ts.x, 24});
  row.text({tr.min.x, tr.center().y - ts.y / 2}, time, mono, p.text_secondary);

  // Without a level the meter takes no room. The recorder passes none while the microphone is
  // stalled.
  if (level) {
    const Rect cell = row.allocate({56, 24});
    const Rect track = Rect::from_size({cell.min.x, cell.center().y - 3}, {56, 6});
    row.fill_rect(track, 3, p.sunken);
    const float w = float(56 * level_fill(*level));
    // The colour follows the raw level, not the decibel fill: 0.9 already fills about 98% of the
    // track, and only above it does the bar turn to the warning colour.
    if (w > 0) row.fill_rect(Rect::from_size(track.min, {w, 6}), 3, *level > 0.9f ? p.warning : p.success);
  }
  return ui_kit::button_ui(row, ui_kit::KitButton("Stop").with_icon("\uE46C").with_size(ui_kit::ButtonSize::Small))
      .clicked;
}

}  // namespace palvoro::voiceover_ui
