#include "base/src/held_frames.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/src/log.h"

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

// Whether the comma-separated `list` names `job`.
bool names(std::string_view list, std::string_view job) {
  if (job.empty()) return false;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == job) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// How long `list` holds a step of `job`: a minute for its bare name, the
// milliseconds after it for "job:ms" (at most a minute); none when it is
// not named.
std::optional<std::chrono::milliseconds> held_for(std::string_view list, std::string_view job) {
  if (names(list, job)) return std::chrono::minutes(1);
  if (job.empty()) return std::nullopt;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    if (entry.size() > job.size() + 1 && entry.substr(0, job.size()) == job && entry[job.size()] == ':') {
      unsigned ms = 0;
      for (char c : entry.substr(job.size() + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = std::min(ms * 10 + unsigned(c - '0'), 60000u);
      }
      return std::chrono::milliseconds(ms);
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return std::nullopt;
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
  const auto length = held_for(held, job);
  if (!length) return;
  // Logged lines, so that the program's log file holds them too.
  log::line("test hook", "holding a step of " + std::string(job));
  std::this_thread::sleep_for(*length);
  log::line("test hook", "the held step of " + std::string(job) + " goes on");
}

namespace {

struct QuitGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool began = false;
};

QuitGate& quit_gate() {
  // Never destroyed: a held job may still wait on it while statics go.
  static QuitGate* g = new QuitGate();
  return *g;
}

}  // namespace

void hold_until_quit(std::string_view job) {
  static const std::string held = [] {
    const char* v = std::getenv("PALVORO_TEST_HELD_TO_QUIT");
    return std::string(v ? v : "");
  }();
  if (!names(held, job)) return;
  log::line("test hook", "holding a step of " + std::string(job) + " until the quit");
  QuitGate& g = quit_gate();
  std::unique_lock lock(g.mutex);
  g.changed.wait(lock, [&] { return g.began; });
}

void quit_began() {
  QuitGate& g = quit_gate();
  {
    std::lock_guard lock(g.mutex);
    g.began = true;
  }
  g.changed.notify_all();
}

}  // namespace palvoro::held_frames
