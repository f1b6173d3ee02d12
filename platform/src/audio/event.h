#pragma once
// An auto-reset event: `set` wakes one waiter (or the next one to wait), and
// a successful wait clears it again. Sound streams signal it when captured
// data is ready or when the output has room.

#include "base/src/condition.h"
#include <chrono>
#include <memory>
#include <mutex>

namespace palvoro::platform::audio {

class Event {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }

  // Waits until the event is set or the time runs out; true when it was set.
  // The event is cleared by the wait that saw it.
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }

  bool is_set() const {
    std::lock_guard lock(mutex_);
    return signalled_;
  }

 private:
  mutable std::mutex mutex_;
  Condition cv_{"an audio event"};
  bool signalled_ = false;
};

inline std::shared_ptr<Event> make_event() { return std::make_shared<Event>(); }

}  // namespace palvoro::platform::audio
