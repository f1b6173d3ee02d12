#pragma once
// What the countdown dial shows at a given remaining time, and which keys it
// answers. Kept apart from the panel so that it can be checked at exact times.

#include <cstdint>
#include <optional>

namespace palvoro::countdown {

struct Look {
  bool starting = false;
  std::uint32_t number = 0;  // whole seconds shown, never 0 while counting
  double ring = 0;           // what is left of the current second, 0..1
  double number_size = 88;   // points: 98.56 at a change, 88 after 0.18 s
  double number_fade = 1;    // channel factor of the number, 0.35..1
  double dot_fade = 1;       // channel factor of the second dot, 0.6..1
};

// `remaining` in seconds (0 or less once the deadline has passed).
Look look_at(double remaining, bool starting);

enum class KeyEffect : std::uint8_t { unhandled, start_now, cancel };
KeyEffect on_key(std::uint32_t key_code);

}  // namespace palvoro::countdown
