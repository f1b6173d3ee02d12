#include "media/src/media_clock.h"

#include <chrono>

#include "base/src/rescale.h"

namespace palvoro {

int64_t media_clock_from_counter(int64_t counter, int64_t frequency) {
  if (frequency < 2) frequency = 1;
  return rescale(counter, 10'000'000, frequency, Rounding::toward_zero);
}

int64_t media_clock_now() {
  // The steady clock is the monotonic counter; its period is the frequency.
  using Clock = std::chrono::steady_clock;
  static_assert(Clock::period::num == 1, "a counter of whole ticks per second");
  return media_clock_from_counter(static_cast<int64_t>(Clock::now().time_since_epoch().count()),
                                  static_cast<int64_t>(Clock::period::den));
}

}  // namespace palvoro
