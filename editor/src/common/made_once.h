#pragma once
// A value made once per process on a named thread (the stage's font sets):
// the first request starts the thread, requests before it has finished see
// nothing ready, and the value is read under its lock afterwards. A thread
// that cannot be started is logged once and tried again on a later request.
// The thread is joined when the process ends.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "base/src/condition.h"
#include "base/src/log.h"
#include "base/src/thread.h"

namespace palvoro::stage {

template <class T>
class MadeOnce {
 public:
  ~MadeOnce() { thread_.join(); }

  // How a thread is started; replaced by tests.
  using Spawner = std::function<Result<Thread>(const char* name, std::function<void()> body)>;

  // Starts `make` on the thread `name` the first time it is called.
  void start(const char* name, std::function<T()> make) {
    start_with(name, std::move(make), [](const char* n, std::function<void()> body) {
      return Thread::spawn(n, std::move(body));
    });
  }
  void start_with(const char* name, std::function<T()> make, const Spawner& spawn) {
    std::lock_guard guard(start_mutex_);
    if (started_) return;
    auto t = spawn(name, [this, make = std::move(make)] {
      T made = make();
      std::lock_guard lock(mutex_);
      value_ = std::move(made);
      ready_ = true;
      filled_.notify_all();
    });
    if (!t) {
      if (!start_failure_logged_) log::line(name, "could not start: " + t.error().to_string());
      start_failure_logged_ = true;
      return;
    }
    thread_ = std::move(*t);
    started_ = true;
  }
  bool ready() const { return ready_; }
  // The value under its lock, once made.
  std::optional<std::pair<std::unique_lock<std::mutex>, T*>> get() {
    if (!ready_) return std::nullopt;
    return std::pair{std::unique_lock(mutex_), &*value_};
  }
  // Waits up to `timeout` for the value.
  bool wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return filled_.wait_for(lock, timeout, [this] { return ready_.load(); });
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
  std::atomic<bool> ready_{false};
  Condition filled_{"made once: filled"};
  std::mutex start_mutex_;
  bool started_ = false;
  bool start_failure_logged_ = false;
  Thread thread_;
};

}  // namespace palvoro::stage
