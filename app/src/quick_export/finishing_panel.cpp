#include "app/src/quick_export/finishing_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"

namespace palvoro::finishing {

using Clock = std::chrono::steady_clock;

Step step(std::uint8_t stage) {
  switch (stage) {
    case 0: return {"Saving video and audio\u2026", 0.0, 0.55};
    case 1: return {"Creating the project\u2026", 0.55, 0.9};
    case 2: return {"Opening the editor\u2026", 0.9, 0.98};
    default: return {"Ready", 1.0, 1.0};
  }
}

double target_fraction(const FinishingState& s, Clock::time_point now) {
  const Step st = step(s.stage);
  double f;
  if (s.fixed_fraction) {
    f = std::isfinite(*s.fixed_fraction) ? std::clamp(*s.fixed_fraction, 0.0, 1.0) : 0.0;
  } else {
    const double t = std::max(std::chrono::duration<double>(now - s.stage_at).count(), 0.0);
    const double eased = std::min(t * 0.5, 1.0);
    f = (1 - std::pow(1 - eased, 3)) * 0.9;
  }
  return st.from + (st.to - st.from) * f;
}

void paint(Frame& f, const FinishingState& s, Clock::time_point now) {
  Painter& p = f.painter;
  const double W = f.body.width, H = f.body.height;
  style::fill_round_rect(p, f.body, 12, palette::kPanel);
  style::stroke_round_rect(p, f.body, 12, 1, palette::kOutline);

  const double shown = std::clamp(canvas::animate(f, 0xF1A1, target_fraction(s, now), 0.3), 0.0, 1.0);
  if (!s.fixed_fraction) f.wants_another_frame = true;

  if (s.stage >= 3) {
    style::draw_glyph(p, widgets::glyph(0xE184), 34, 1, palette::kGreen, 34, 34);
  } else {
    style::stroke_arc(p, 34, 34, 11, 0, 2 * std::numbers::pi, 2.5, palette::kTrack);
    const double start = s.fixed_fraction ? s.frozen_angle : f.time * 5;
    style::stroke_arc(p, 34, 34, 11, start, start + 4.4, 2.5, palette::kAccentLight);
  }
  style::draw_text(p, "Finishing recording", Font::sans(13, Font::kSemiBold), palette::kText, 60, 26, kAlignLeft);
  style::draw_text(p, step(s.stage).line, Font::sans(12), palette::kSecondary, 60, 45, kAlignLeft);
  style::draw_text(p, fmt::format("{:.0f}%", shown * 100), Font::sans(12), palette::kMuted, W - 18, 26, kAlignRight);
  const Rect track{60, H - 20 - 4, W - 18 - 60, 4};
  style::fill_round_rect(p, track, 2, palette::kTrack);
  if (shown > 0) style::fill_round_rect(p, {track.x, track.y, track.width * shown, track.height}, 2, palette::kAccent);
}

void FinishingView::draw(Frame& frame) { paint(frame, *state_, Clock::now()); }

Rect panel_frame(const Display& d) {
  return {d.frame.x + (d.frame.width - kWidth) / 2, d.frame.y + d.frame.height - 28 - kHeight, kWidth, kHeight};
}

PanelWindow<FinishingState> open(const Display& display) {
  auto state = std::make_shared<FinishingState>();
  const Rect frame = panel_frame(display);
  auto canvas = canvas::create(frame, std::make_shared<FinishingView>(state));
  panel::CreateOptions options;
  options.name = "Palvoro finishing";
  auto p = panel::create(frame, 1, false, canvas, options);
  return {p, canvas, state};
}

}  // namespace palvoro::finishing
