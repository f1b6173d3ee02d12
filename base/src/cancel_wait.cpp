#include "base/src/cancel_wait.h"

#include <algorithm>
#include <thread>

#include "base/src/waits.h"

namespace palvoro {

namespace {

// How soon a set stop is seen: the flag carries no signal of its own, so
// the pause looks at it this often.
constexpr std::chrono::milliseconds kLook{20};

}  // namespace

bool pause_unless_cancelled(const CancelFlag& stop, std::chrono::milliseconds length) {
  waits::check("a pause until the job's stop");
  const auto end = std::chrono::steady_clock::now() + length;
  for (;;) {
    if (stop.is_cancelled()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kLook));
  }
}

}  // namespace palvoro
