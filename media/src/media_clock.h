#pragma once
// The media clock: captured sound, camera frames and playback are stamped
// with it, in 100 ns units of the system's monotonic performance counter.

#include <cstdint>

namespace palvoro {

// The performance counter now, in 100 ns units.
int64_t media_clock_now();

// A counter reading at `frequency` ticks per second in 100 ns units, without
// overflow (a frequency below 2 counts as 1; results beyond the 64-bit range
// saturate).
int64_t media_clock_from_counter(int64_t counter, int64_t frequency);

}  // namespace palvoro
