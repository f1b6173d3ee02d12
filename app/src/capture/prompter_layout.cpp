/*
 * Turns panel button presses into changes of the prompter's settings and works out where its panel
 * stands. apply_command edits the settings in place and reports whether they changed, while
 * panel_rect reads them to choose a docked or a floating frame. No state is kept between calls. As
 * y grows upward, a rect's y is its bottom edge and y + height its top.
 */
#include "app/src/capture/prompter_layout.h"

#include <algorithm>
#include <cmath>

namespace palvoro::prompter {

double size_in_use(const PrompterSettings& s) { return s.under_camera ? s.docked_font_size : s.font_size; }

// The step is 10 above 40 and 4 from 40 down, so 50 gives 40 and 40 gives 36. faster_speed splits
// at the same value the other way, so 36 and 40 lead back up to 40 and 50.
double slower_speed(double speed) { return std::clamp(speed - (speed > 40 ? 10 : 4), 5.0, 240.0); }
double faster_speed(double speed) { return std::clamp(speed + (speed < 40 ? 4 : 10), 5.0, 240.0); }
// Rounding first puts an uneven pace back on a multiple of ten: 163 becomes 160, then 150.
double slower_wpm(double wpm) { return std::clamp(std::round(wpm / 10) * 10 - 10, 80.0, 260.0); }
double faster_wpm(double wpm) { return std::clamp(std::round(wpm / 10) * 10 + 10, 80.0, 260.0); }

CommandEffect apply_command(PrompterSettings& s, int id) {
  // A reference to the size in use, so the text buttons leave the other mode's size alone.
  double& size = s.under_camera ? s.docked_font_size : s.font_size;
  switch (id) {
    case 1: return CommandEffect::hide;
    case 2: return CommandEffect::back_to_top;
    case 3: size = std::max(size - 2, kMinFont); break;
    case 4: size = std::min(size + 2, kMaxFont); break;
    case 5: s.auto_scroll = !s.auto_scroll; break;
    case 6:
      if (s.follow_voice) {
        s.voice_wpm = slower_wpm(s.voice_wpm);
      } else {
        s.speed = slower_speed(s.speed);
      }
      break;
    case 7:
      if (s.follow_voice) {
        s.voice_wpm = faster_wpm(s.voice_wpm);
      } else {
        s.speed = faster_speed(s.speed);
      }
      break;
    case 8: s.under_camera = !s.under_camera; break;
    case 9: s.follow_voice = !s.follow_voice; break;
    default: return CommandEffect::none;
  }
  return CommandEffect::settings_changed;
}

Rect resized_frame(const Rect& start, Point press, Point pointer) {
  const double w = std::max(start.width + (pointer.x - press.x), kMinWidth);
  const double h = std::max(start.height + (press.y - pointer.y), kMinHeight);
  // The top edge stays while y moves: from y 100 and height 300, a new height of 350 gives y 50,
  // and the top is still 400.
  return {start.x, start.y + start.height - h, w, h};
}

std::optional<DisplayArea> notes_display(std::span<const DisplayArea> displays) {
  for (const DisplayArea& d : displays)
    if (d.built_in) return d;
  if (displays.empty()) return std::nullopt;
  return displays.front();
}

namespace {

bool within(const Rect& f, const Rect& w) {
  return f.x >= w.x - 1 && f.y >= w.y - 1 && f.x + f.width <= w.x + w.width + 1 &&
         f.y + f.height <= w.y + w.height + 1;
}

}  // namespace

Rect panel_rect(const PrompterSettings& s, std::span<const DisplayArea> displays, const DisplayArea& pointer_display,
                double em_line) {
  if (s.under_camera) {
    const DisplayArea d = notes_display(displays).value_or(pointer_display);
    const double t = s.docked_font_size;
    const double h = std::ceil(3 * line_height(t, em_line) + 20 + 36);
    double w = std::clamp(0.4 * d.frame.width, 520.0, 640.0);
    // The floor of 340 is applied last and wins over the margin of 32. A display and work area 500
    // wide give 520 from the clamp, then 468 here.
    w = std::max(std::min(w, d.work.width - 32), 340.0);
    w = std::round(w);
    const double x = std::round(d.frame.x + (d.frame.width - w) / 2);
    const double top = std::min(d.work.y + d.work.height, d.frame.y + d.frame.height);
    return {x, std::round(top - 4 - h), w, h};
  }
  if (s.frame) {
    const Rect f{(*s.frame)[0], (*s.frame)[1], (*s.frame)[2], (*s.frame)[3]};
    // NaN fails every comparison in `within`, so such a frame is never used.
    for (const DisplayArea& d : displays)
      if (within(f, d.work)) return f;
  }
  const Rect& w = pointer_display.work;
  return {std::round(w.x + (w.width - 440) / 2), std::round(w.y + w.height - 300 - 12), 440, 300};
}

}  // namespace palvoro::prompter
