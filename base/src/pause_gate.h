#pragma once
// A gate that work done ahead waits at while someone holds it shut: a
// preview playing holds the gate of the work that prepares later frames, so
// that what is shown goes first and that work goes on once the play ends.
// Holds are counted: the gate opens once every hold has gone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/src/cancel.h"

namespace palvoro {

class PauseGate {
 public:
  PauseGate() = default;
  PauseGate(const PauseGate&) = delete;
  PauseGate& operator=(const PauseGate&) = delete;

  // One more hold shut; one hold fewer (the gate opens with the last).
  void shut();
  void open();
  bool is_shut() const;
  // Waits while the gate is shut, until it opens or `stop` is set; checked
  // as every wait of ours is (the window thread never waits here). True when
  // the gate is open, false when `stop` ended the wait. A waiter sees `stop`
  // at once when whoever sets it calls `wake_all` after; otherwise within a
  // moment.
  bool wait_open(const CancelFlag& stop);
  // Wakes every waiter to look at its stop flag.
  void wake_all();
  // How many wait at the gate now (for the side that holds it, and tests).
  std::uint32_t waiting() const;
  // Waits until at least `count` wait at the gate, or `limit` passed; true
  // when they do. For tests and for a side that must know its hold took.
  bool wait_for_waiters(std::uint32_t count, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t holds_ = 0;
  std::uint32_t waiting_ = 0;
};

// Holds a gate shut for as long as it lives; movable, empty once moved from.
class PauseHold {
 public:
  PauseHold() = default;
  explicit PauseHold(PauseGate& gate) : gate_(&gate) { gate_->shut(); }
  PauseHold(PauseHold&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
  PauseHold& operator=(PauseHold&& other) noexcept {
    if (this != &other) {
      release();
      gate_ = other.gate_;
      other.gate_ = nullptr;
    }
    return *this;
  }
  PauseHold(const PauseHold&) = delete;
  PauseHold& operator=(const PauseHold&) = delete;
  ~PauseHold() { release(); }

  bool holds() const { return gate_ != nullptr; }
  void release() {
    if (gate_) gate_->open();
    gate_ = nullptr;
  }

 private:
  PauseGate* gate_ = nullptr;
};

}  // namespace palvoro
