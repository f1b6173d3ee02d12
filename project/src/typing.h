#pragma once
// Typing suggestions: stretches of steady typing in the recording, offered as
// speed-ups, and the slice edit that plays such a stretch faster.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro {

enum class KeyClass : std::uint8_t {
  Character,   // a printable character
  Space,
  Return,      // Return and Enter
  Delete,      // Backspace and forward Delete
  Tab,
  Navigation,  // Home, End, Page Up, Page Down, arrows
  Escape,
  Function,    // F1..F20 and Help
  Other,
};

struct Modifiers {
  bool command = false;
  bool control = false;
  bool option = false;
  bool shift = false;
  bool operator==(const Modifiers&) const = default;
};

struct TypingKeyPress {
  double time_ms = 0;  // source time
  KeyClass key_class = KeyClass::Other;
  Modifiers modifiers;
};

struct TypingOptions {
  double max_gap_ms = 1500;    // longest pause inside one burst
  std::uint64_t min_keys = 8;  // fewest key presses offered
  double min_length_ms = 2000;  // shortest burst, and shortest stretch still shown
  double lead_in_ms = 150;     // sped up before the first key
  double tail_ms = 300;        // sped up after the last key
  double speed = 3;
};

struct TypingSuggestion {
  std::string key;  // "typing-<first>-<last>", the identity used for dismissing
  double source_start_ms = 0;
  double source_end_ms = 0;
  std::uint64_t keys = 0;
  double speed = 3;
  bool operator==(const TypingSuggestion&) const = default;
};

namespace typing {

// Key presses of classes character to navigation without command or control.
bool is_typing(const TypingKeyPress& key);

std::vector<TypingSuggestion> suggestions(std::span<const TypingKeyPress> keys, std::span<const double> break_times,
                                          const TypingOptions& options, std::span<const Slice> slices,
                                          std::span<const std::string> dismissed);

// The (start, end) of the source-contiguous slices around source time t.
std::optional<std::pair<double, double>> source_run_at(std::span<const Slice> slices, double t);

// The slices with [from, to] of the recording played `speed` times faster
// (clamped to 1.5..8); no remnant shorter than 50 ms is left beside it.
std::vector<Slice> speed_up(std::span<const Slice> slices, double from, double to, double speed);
std::vector<Slice> speed_up_suggestion(std::span<const Slice> slices, const TypingSuggestion& suggestion, double speed);

}  // namespace typing
}  // namespace palvoro
