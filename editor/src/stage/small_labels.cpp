/*
 * Formats times and take counts as short list labels, counting negative or non-finite times as
 * zero.
 */
#include "editor/src/stage/small_labels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace palvoro::narration_ui {

std::string minutes_seconds(double ms) {
  const double v = std::isfinite(ms) ? std::max(ms, 0.0) : 0.0;
  // Rounded before the split, so 59600 ms becomes 60 s and reads 1:00, never 0:60.
  const auto s = static_cast<unsigned long long>(std::round(v / 1000));
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string audio_length(double ms) {
  const double s = (std::isfinite(ms) ? std::max(ms, 0.0) : 0.0) / 1000;
  if (s < 60) return fmt::format("{:.1f}s", s);
  // Cut down, not rounded as in minutes_seconds: 67900 ms stays 1:07.
  const auto whole = static_cast<unsigned long long>(std::floor(s));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}  // namespace palvoro::narration_ui

namespace palvoro::transcript_ui {

std::string restart_label(RestartKind kind, std::size_t takes) {
  const std::string name = kind == RestartKind::RepeatedLine ? "Repeated line" : "False start";
  if (takes > 2) return fmt::format("{} · {} takes", name, takes);
  return name;
}

}  // namespace palvoro::transcript_ui
