#pragma once
// The microphone meters of the launcher and the control bar: a reading jumps
// up at once and falls back slowly, the whole scale in 3 s.

#include <chrono>
#include <optional>

namespace palvoro::capture {

// The displayed level after a new meter reading `reading` (0..1) that came
// `dt` seconds after the previous one.
inline float meter_follow(float displayed, float reading, double dt) {
  if (!(reading < displayed)) return reading;
  const float fallen = displayed - static_cast<float>(dt / 3.0);
  return fallen > reading ? fallen : reading;
}

}  // namespace palvoro::capture
