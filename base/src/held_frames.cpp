#include "base/src/held_frames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace palvoro::held_frames {

namespace {

struct Range {
  unsigned lo = 0, hi = 0;
};

Range read_range() {
  Range r;
  const char* v = std::getenv("PALVORO_TEST_FRAME_DELAY_MS");
  if (!v || !*v) return r;
  unsigned lo = 0, hi = 0;
  const int n = std::sscanf(v, "%u-%u", &lo, &hi);
  if (n < 1) return r;
  if (n < 2 || hi < lo) hi = lo;
  r.lo = std::min(lo, 5000u);
  r.hi = std::min(hi, 5000u);
  return r;
}

}  // namespace

void hold() {
  static const Range range = read_range();
  if (range.hi == 0) return;
  static std::atomic<std::uint64_t> seed{1};
  const std::uint64_t s = seed.fetch_add(0x9E3779B97F4A7C15ull) * 6364136223846793005ull + 1442695040888963407ull;
  const unsigned span = range.hi - range.lo + 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(range.lo + unsigned(s >> 33) % span));
}

}  // namespace palvoro::held_frames
