#pragma once
// What the control bar shows while a recording runs, and the rules that do
// not need a window: the time text, the life of a notice and of the discard
// question, the microphone meter and the marker flash.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace palvoro::control_bar {

using Clock = std::chrono::steady_clock;

inline constexpr double kBarWidth = 388;
inline constexpr double kBarHeight = 48;
inline constexpr double kNoticeLife = 8.0;
inline constexpr double kQuestionLife = 5.0;
inline constexpr double kMarkerFlash = 1.4;

struct Notice {
  std::string text;
  Clock::time_point since;
};

struct ControlBarState {
  std::string stop_label;
  std::optional<std::string> pause_label;
  std::optional<std::string> marker_label;
  std::optional<std::string> discard_label;
  std::optional<Notice> notice;
  bool has_level = false;
  float last_level = 0;
  std::optional<Clock::time_point> marker_added_at;
  std::optional<Clock::time_point> discard_since;
  // Set when a level source is given; empty until its first reading.
  std::optional<Clock::time_point> last_level_time;
  std::function<float()> level_source;
  float displayed_level = 0;
  double elapsed = 0;
  std::uint64_t marker_count = 0;
  bool paused = false;
};

// "m:ss" below an hour, "h:mm:ss" from then on; negative or NaN reads 0:00.
std::string elapsed_text(double seconds);

// Drops what has run out at `now`: a discard question opened more than 5 s
// ago and a notice 8 s old. Returns whether the question still shows.
bool expire(ControlBarState& s, Clock::time_point now);

// Reads the level source (when there is one) into the displayed level and
// returns the level to draw.
float read_level(ControlBarState& s, Clock::time_point now);

// The marker flash's opacity at `now` (0 when it is over or never ran).
double marker_flash(const ControlBarState& s, Clock::time_point now);

// What a click on a zone or a key asks for.
enum class Effect : std::uint8_t {
  none,
  toggle_pause,
  restart_take,
  add_marker,
  stop,
  discard,
};
Effect on_command(ControlBarState& s, int zone, Clock::time_point now);
// Escape while the question shows closes it; true when the key was handled.
bool on_key(ControlBarState& s, std::uint32_t key_code);

// The tooltip of a button: its label, or the label, two spaces and the key.
std::string tooltip(std::string_view label, const std::optional<std::string>& shortcut);

}  // namespace palvoro::control_bar
