#include "base/src/held_frames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

void hold_step(std::string_view job) {
  static const std::string held = [] {
    const char* v = std::getenv("PALVORO_TEST_HELD_STEPS");
    return std::string(v ? v : "");
  }();
  if (held.empty() || job.empty()) return;
  std::string_view rest = held;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == job) {
      std::fprintf(stderr, "test hook: holding a step of %.*s\n", int(job.size()), job.data());
      std::this_thread::sleep_for(std::chrono::minutes(1));
      return;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace palvoro::held_frames
