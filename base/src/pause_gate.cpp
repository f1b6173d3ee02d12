#include "base/src/pause_gate.h"

#include "base/src/waits.h"

namespace palvoro {

namespace {

// How soon a stop set without a wake is seen: the flag carries no signal of
// its own.
constexpr std::chrono::milliseconds kStopLook{50};

}  // namespace

void PauseGate::shut() {
  std::lock_guard lock(mutex_);
  ++holds_;
}

void PauseGate::open() {
  {
    std::lock_guard lock(mutex_);
    if (holds_ > 0) --holds_;
    if (holds_ > 0) return;
  }
  changed_.notify_all();
}

bool PauseGate::is_shut() const {
  std::lock_guard lock(mutex_);
  return holds_ > 0;
}

bool PauseGate::wait_open(const CancelFlag& stop) {
  std::unique_lock lock(mutex_);
  if (holds_ == 0) return true;
  waits::check("a gate held shut");
  ++waiting_;
  changed_.notify_all();
  while (holds_ > 0 && !stop.is_cancelled()) changed_.wait_for(lock, kStopLook);
  --waiting_;
  const bool open = holds_ == 0;
  lock.unlock();
  changed_.notify_all();
  return open && !stop.is_cancelled();
}

void PauseGate::wake_all() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

std::uint32_t PauseGate::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

bool PauseGate::wait_for_waiters(std::uint32_t count, std::chrono::milliseconds limit) {
  waits::check("waiters at a gate");
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

}  // namespace palvoro
