/*
 * Works out what the control bar shows and what a click or key means, without touching a window.
 * Time comes in as an argument and no function here reads a clock, so a caller can hand one
 * instant to expire, read_level and marker_flash. A click changes at most the discard question in
 * the state; the rest comes back as an Effect for the caller to carry out.
 */
#include "app/src/capture/control_bar_state.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/capture/keys.h"
#include "app/src/capture/meter.h"
#include "recorder/src/audio_track.h"

namespace palvoro::control_bar {
namespace {

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::string elapsed_text(double seconds) {
  // NaN, negative and absurd values all read as a whole number of seconds.
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3.6e12) : 0.0;
  const auto s = static_cast<std::uint64_t>(clamped);
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  // 3725 s gives 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
  return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

bool expire(ControlBarState& s, Clock::time_point now) {
  if (s.discard_since && seconds_between(*s.discard_since, now) > kQuestionLife) s.discard_since.reset();
  if (s.notice && seconds_between(s.notice->since, now) >= kNoticeLife) s.notice.reset();
  return s.discard_since.has_value();
}

float read_level(ControlBarState& s, Clock::time_point now) {
  if (!s.level_source) return s.last_level;
  // The first reading has no earlier time and counts as 0 s; so does a clock value before the last
  // one.
  const double dt = s.last_level_time ? std::max(0.0, seconds_between(*s.last_level_time, now)) : 0.0;
  const float amplitude = s.level_source();
  const float reading = level_to_meter(std::isfinite(amplitude) ? amplitude : 0.0f);
  s.displayed_level = capture::meter_follow(s.displayed_level, reading, dt);
  s.last_level = s.displayed_level;
  s.last_level_time = now;
  return s.displayed_level;
}

double marker_flash(const ControlBarState& s, Clock::time_point now) {
  if (!s.marker_added_at) return 0;
  const double t = seconds_between(*s.marker_added_at, now);
  // Half way through, at 0.7 of 1.4 s, the flash is 1 - 0.5 = 0.5.
  if (t < 0 || t >= kMarkerFlash) return 0;
  return std::clamp(1 - t / kMarkerFlash, 0.0, 1.0);
}

Effect on_command(ControlBarState& s, int zone, Clock::time_point now) {
  switch (zone) {
    case 1: return Effect::toggle_pause;
    case 2: return Effect::restart_take;
    case 3: return Effect::add_marker;
    // This only opens the question, and pressing again restarts its 5 s. Zone 7 is the one that
    // returns discard.
    case 4: s.discard_since = now; return Effect::none;
    case 5: return Effect::stop;
    case 6: s.discard_since.reset(); return Effect::none;
    case 7: s.discard_since.reset(); return Effect::discard;
    default: return Effect::none;
  }
}

bool on_key(ControlBarState& s, std::uint32_t key_code) {
  // Without an open question Escape is reported as unhandled.
  if (key_code != capture::keys::kEscape || !s.discard_since) return false;
  s.discard_since.reset();
  return true;
}

std::string tooltip(std::string_view label, const std::optional<std::string>& shortcut) {
  if (!shortcut || shortcut->empty()) return std::string(label);
  return fmt::format("{}  {}", label, *shortcut);
}

}  // namespace palvoro::control_bar
