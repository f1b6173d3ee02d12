#pragma once
// A window's wake for workers of the open project.

#include <functional>
#include <mutex>
#include <utility>

namespace palvoro {

// How a worker started before the window's wake was known reaches the
// window when it is done: the session keeps one of these, workers hold it
// and call it after sending, and the window's poll fills it in.
class WakeSlot {
 public:
  void set(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }
  void operator()() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      wake = wake_;
    }
    if (wake) wake();
  }

 private:
  std::mutex mutex_;
  std::function<void()> wake_;
};

}  // namespace palvoro
