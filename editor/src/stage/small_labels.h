#pragma once
// Small texts of the narration list and the transcript clean-up list.

#include <cstddef>
#include <string>

namespace palvoro::narration_ui {
// Whole seconds as "m:ss" (61499 ms gives 1:01, 61500 ms gives 1:02).
std::string minutes_seconds(double ms);
// A line's audio length: "12.5s" under a minute, else "1:07".
std::string audio_length(double ms);
}  // namespace palvoro::narration_ui

namespace palvoro::transcript_ui {
enum class RestartKind : unsigned char { FalseStart, RepeatedLine };
// "False start", "Repeated line", or "Repeated line · 3 takes" beyond two takes.
std::string restart_label(RestartKind kind, std::size_t takes);
}  // namespace palvoro::transcript_ui
