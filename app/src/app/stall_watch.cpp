/*
 * A background thread pings the window each round, logs one line when no answer comes within the
 * first wait, and another with the elapsed time once it answers. A round's ping raises asked_, and
 * answer() copies that number into answered_, which ends the round's wait. mutex_ guards both
 * counters and is released around the callbacks.
 */
#include "app/src/app/stall_watch.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "base/src/log.h"
#include "base/src/owned_thread.h"
#include "base/src/waits.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::app {

std::string stall_line(const char* label) {
  if (label && *label) return fmt::format("The window stopped answering while {}\u2026", label);
  return "The window stopped answering\u2026";
}

std::string answered_line(double seconds) { return fmt::format("\u2026and answered again after {:.1f} s.", seconds); }

StallWatch::StallWatch(std::function<void()> ping, std::function<void(const std::string&)> log,
                       std::function<void()> trim, Timing timing)
    : ping_(std::move(ping)), log_(std::move(log)), trim_(std::move(trim)), timing_(timing) {
  // Told to stop, the watch looks again at once: the wake is taken under its
  // lock, so it comes either before the watch looks or while it waits.
  auto started = OwnedThread::spawn(
      "stall-watch", [this](const CancelFlag& stop) { run(stop); },
      [this] {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
      });
  if (started) thread_ = std::move(*started);
  else log::line("app", "the stall watch could not start: " + started.error().to_string());
}

StallWatch::~StallWatch() {
  // Told to stop, the watch ends at once (it only waits on this condition).
  waits::Allow ending("the stall watch ends as soon as it is told");
  thread_.end();
}

void StallWatch::answer() {
  {
    std::lock_guard lock(mutex_);
    answered_ = asked_;
  }
  cv_.notify_all();
}

void StallWatch::run(const CancelFlag& stop) {
  const auto stopped = [&] { return stop.is_cancelled(); };
  std::unique_lock lock(mutex_);
  for (std::uint64_t n = 1;; ++n) {
    // True only when told to stop; a timeout starts the round, and a wake from answer() just
    // resumes the wait.
    if (cv_.wait_for(lock, timing_.round, stopped)) return;
    // With trim_every 3, rounds 3, 6 and 9 trim; zero or less turns trimming off and is tested
    // first, before the division.
    if (timing_.trim_every > 0 && n % std::uint64_t(timing_.trim_every) == 0) {
      lock.unlock();
      if (trim_) trim_();
      lock.lock();
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t seq = ++asked_;
    // Unlocked so that ping_ may itself lead to answer(); an answer arriving before the relock
    // still counts, since the wait checks its condition first.
    lock.unlock();
    ping_();
    lock.lock();
    if (cv_.wait_for(lock, timing_.first_wait, [&] { return stopped() || answered_ >= seq; })) {
      if (stopped()) return;
      continue;
    }
    auto label = ui_kit::current_activity();
    std::string what = label ? std::string(*label) : std::string();
    lock.unlock();
    log_(stall_line(what.c_str()));
    lock.lock();
    // Repeated pings keep the same seq, so an answer to any of them ends the stall.
    while (!cv_.wait_for(lock, timing_.later_wait, [&] { return stopped() || answered_ >= seq; })) {
      lock.unlock();
      ping_();
      lock.lock();
    }
    if (stopped()) return;
    // Measured from before the first ping, so first_wait is included: 2 s of it plus 3 s more logs
    // 5.0.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lock.unlock();
    log_(answered_line(secs));
    lock.lock();
  }
}

}  // namespace palvoro::app
