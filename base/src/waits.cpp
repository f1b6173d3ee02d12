#include "base/src/waits.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include <execinfo.h>
#include <unistd.h>

#include "base/src/log.h"

namespace palvoro::waits {
namespace {

thread_local bool t_window = false;
// Frames being built on this thread (a second window's inside the first's).
thread_local int t_frames = 0;
// The innermost `Allow` scope's reason, or none.
thread_local const char* t_allowed = nullptr;
std::atomic<bool> g_ending{false};

// Read at each fault, which is rare: a test may set it for one case.
bool fail_on_wait() {
  const char* v = std::getenv("PALVORO_WINDOW_WAITS");
  return v && std::string_view(v) == "fail";
}

}  // namespace

void mark_window_thread() { t_window = true; }

void enter_frame() { ++t_frames; }

void leave_frame() {
  if (t_frames > 0) --t_frames;
}

bool on_window_thread() { return t_window || t_frames > 0; }

bool forbidden() { return on_window_thread() && !t_allowed && !g_ending.load(std::memory_order_relaxed); }

void process_ending(const char* why) {
  if (g_ending.exchange(true)) return;
  if (on_window_thread()) log::line("waits", std::string("the window thread may wait from now on: ") + (why ? why : "ending"));
}

void check(std::string_view what) {
  if (!forbidden()) return;
  const std::string message = "the window thread waits: " + std::string(what);
  if (fail_on_wait()) {
    log::line("waits", message);
    // Where it waits: the frames below this one name the caller.
    void* frames[48];
    const int n = ::backtrace(frames, 48);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    std::abort();
  }
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(std::string(what)).second) return;
  }
  log::line("waits", message);
}

Allow::Allow(const char* why) : previous_(t_allowed) { t_allowed = why ? why : "allowed"; }

Allow::~Allow() { t_allowed = previous_; }

}  // namespace palvoro::waits
