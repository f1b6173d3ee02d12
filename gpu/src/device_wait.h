#pragma once
// Waiting for a device's work. A device that shades on the processor does
// its work on its screen's rasteriser threads; on a busy machine (or behind
// programs of a higher priority) a frame can take many times its usual
// wall time while those threads still move. A wait goes on as long as they
// make progress, and gives up only when they stop moving, or when they
// have done the work the same wait would have allowed them on a machine of
// their own. Without threads to watch (a graphics card), a wall-time bound.

#include <optional>
#include <string>
#include <vector>

namespace palvoro::gpu {

// How long a wait goes without progress (wall seconds), and how much work
// a thread may do in one wait (processor seconds a thread).
inline constexpr double kStalledSeconds = 10;
inline constexpr double kWorkSecondsPerThread = 10;

enum class WaitVerdict { Wait, Stalled, TooMuchWork };

// The rule of one wait, fed the clock and the threads' processor time.
class DeviceWait {
 public:
  // `threads`: how many threads do the device's work (0: none known);
  // `cpu`: their processor seconds now (none: not known).
  DeviceWait(double now, unsigned threads, std::optional<double> cpu);
  WaitVerdict after(double now, std::optional<double> cpu);
  // What the verdict says, for the error of a wait that ends with it.
  static std::string why(WaitVerdict verdict);

 private:
  unsigned threads_;
  double started_, moved_;
  std::optional<double> cpu_start_, cpu_last_;
};

// The ids of this process's threads that rasterise for the driver (named
// "llvmpipe-N" by the processor's driver).
std::vector<int> rasteriser_threads_now();
// The processor seconds those threads have used (none when no thread of
// the list can be read any more).
std::optional<double> cpu_seconds_of(const std::vector<int>& threads);

}  // namespace palvoro::gpu
