#pragma once
// A reader thread's catching up, asked for from another thread: the asker
// takes a ticket, wakes the reader and waits; the reader, once woken, reads
// everything the desktop had sent by then and serves the newest ticket it
// saw. A reader that ends lets every asker go.

#include "base/src/condition.h"
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

namespace palvoro::platform::input {

class CatchUps {
 public:
  // The asker's side: true once the reader has served the ticket taken here,
  // false when it ended first or `limit` passed.
  bool ask(const std::function<void()>& wake, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (served_ == kEnded) return false;
    const std::uint64_t ticket = ++asked_;
    lock.unlock();
    wake();
    lock.lock();
    changed_.wait_for(lock, limit, [&] { return served_ >= ticket; });
    return served_ >= ticket && served_ != kEnded;
  }

  // The reader's side: the newest ticket not yet served, 0 when none.
  std::uint64_t pending() const {
    std::lock_guard lock(mutex_);
    return asked_ > served_ ? asked_ : 0;
  }

  // Every ticket up to `ticket` is served: what the desktop had sent before
  // it was taken has gone to the handler.
  void served(std::uint64_t ticket) {
    {
      std::lock_guard lock(mutex_);
      if (served_ != kEnded && ticket > served_) served_ = ticket;
    }
    changed_.notify_all();
  }

  // The reader returned: nothing more will be served.
  void ended() {
    {
      std::lock_guard lock(mutex_);
      served_ = kEnded;
    }
    changed_.notify_all();
  }

 private:
  static constexpr std::uint64_t kEnded = std::numeric_limits<std::uint64_t>::max();
  mutable std::mutex mutex_;
  Condition changed_{"input catch up: changed"};
  std::uint64_t asked_ = 0;
  std::uint64_t served_ = 0;
};

}  // namespace palvoro::platform::input
