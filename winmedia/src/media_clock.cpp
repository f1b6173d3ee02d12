#include "winmedia/src/media_clock.h"

#include <chrono>
#include <limits>

namespace palvoro {

int64_t media_clock_from_counter(int64_t counter, int64_t frequency) {
  if (frequency < 2) frequency = 1;
  const __int128 v = static_cast<__int128>(counter) * 10'000'000 / frequency;
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t media_clock_now() {
  // The steady clock is the monotonic counter; its period is the frequency.
  using Clock = std::chrono::steady_clock;
  static_assert(Clock::period::num == 1, "a counter of whole ticks per second");
  return media_clock_from_counter(static_cast<int64_t>(Clock::now().time_since_epoch().count()),
                                  static_cast<int64_t>(Clock::period::den));
}

}  // namespace palvoro
