#pragma once
// A condition variable whose waits are checked as every wait of ours is: a
// thread that waits on one asks `waits::check` first, so that the window
// thread waiting for another thread's work is found where it happens (and a
// test run ends there). Waits and notifications read as the standard one's;
// a wait for no time at all (a look whether the condition holds) is no wait
// and passes unchecked.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/src/waits.h"

namespace palvoro {

class Condition {
 public:
  // `what`: a static text naming what is waited for, for the check's log.
  explicit Condition(const char* what = "a condition") : what_(what) {}
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void notify_one() noexcept { cv_.notify_one(); }
  void notify_all() noexcept { cv_.notify_all(); }

  void wait(std::unique_lock<std::mutex>& lock) {
    check();
    cv_.wait(lock);
  }
  template <class Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
    if (ready()) return;
    check();
    cv_.wait(lock, std::move(ready));
  }

  template <class Rep, class Period>
  std::cv_status wait_for(std::unique_lock<std::mutex>& lock, const std::chrono::duration<Rep, Period>& length) {
    if (length > length.zero()) check();
    return cv_.wait_for(lock, length);
  }
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<std::mutex>& lock, const std::chrono::duration<Rep, Period>& length,
                Predicate ready) {
    if (ready()) return true;
    if (length > length.zero()) check();
    return cv_.wait_for(lock, length, std::move(ready));
  }

  template <class Clock, class Duration>
  std::cv_status wait_until(std::unique_lock<std::mutex>& lock, const std::chrono::time_point<Clock, Duration>& end) {
    if (Clock::now() < end) check();
    return cv_.wait_until(lock, end);
  }
  template <class Clock, class Duration, class Predicate>
  bool wait_until(std::unique_lock<std::mutex>& lock, const std::chrono::time_point<Clock, Duration>& end,
                  Predicate ready) {
    if (ready()) return true;
    if (Clock::now() < end) check();
    return cv_.wait_until(lock, end, std::move(ready));
  }

 private:
  void check() const { waits::check(what_); }

  const char* what_;
  std::condition_variable cv_;
};

}  // namespace palvoro
