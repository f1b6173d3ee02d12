#pragma once
// Endings handed off the thread that must not wait for them. An owner
// dropped on the window thread (a preview with its builder and decoders, a
// listener, a preparation's thread) is handed over here instead of being
// destroyed there: a `Retirer` runs each ending on a thread of its own, one
// after the other, so that a join that waits for a driver's compile or a
// recognition holds no window. Whoever hands an owner over tells its jobs to
// stop first. At the program's end `finish_by` waits for the endings only up
// to a bound: one still inside a step that cannot be interrupted is then
// left to the process's end, never destroyed under its thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/src/thread.h"

namespace palvoro {

class Retirer {
 public:
  explicit Retirer(std::string thread_name = "retire") : name_(std::move(thread_name)) {}
  Retirer(const Retirer&) = delete;
  Retirer& operator=(const Retirer&) = delete;
  // Runs what is still queued, then joins its thread.
  ~Retirer();

  // Queues `ending` to run on the retiring thread, after those handed over
  // before. It runs here when no thread can be started.
  void hand_over(std::function<void()> ending);
  // Queues `ending` as `hand_over` does; false, without running it, when
  // no retiring thread can take it (the retirer is closing).
  bool hand_over_behind(std::function<void()> ending);
  // Waits until every ending handed over so far has run, or until
  // `deadline`. True when none is left.
  bool finish_by(std::chrono::steady_clock::time_point deadline);
  // Waits until every ending handed over so far has run.
  void drain();
  // Endings queued or running.
  std::size_t pending();

 private:
  void run();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable queued_, idle_;
  std::deque<std::function<void()>> queue_;
  Thread thread_;
  bool started_ = false;
  bool closing_ = false;
  bool busy_ = false;
};

namespace retire {

// The process's own retirer ("retire").
Retirer& process();

// For base's own forms (`OwnedThread::let_end`, `Pool::let_end`, a window
// job's end): program code lets an owner go through `EndedBehind`.
namespace detail {

// Hands a thread to the process's retirer, which joins it; one that has
// finished is joined at once. A thread may hand itself over as it ends; when
// the retirer is already closing (the program's statics going), it is then
// left to the process's end.
void join_later(Thread thread);

}  // namespace detail
}  // namespace retire

// An owner held by the window (a worker whose thread reads the owner itself,
// a device check, a player): dropped, replaced or reset, it is destroyed on
// the retiring thread, whose destructor tells its jobs to stop and joins
// them there.
template <class T>
class EndedBehind {
 public:
  EndedBehind() = default;
  EndedBehind(std::unique_ptr<T> owner) : owner_(std::move(owner)) {}  // NOLINT: taken over as it is
  EndedBehind(EndedBehind&&) noexcept = default;
  EndedBehind& operator=(EndedBehind&& other) noexcept {
    if (this != &other) {
      reset();
      owner_ = std::move(other.owner_);
    }
    return *this;
  }
  EndedBehind& operator=(std::unique_ptr<T> owner) {
    reset();
    owner_ = std::move(owner);
    return *this;
  }
  EndedBehind(const EndedBehind&) = delete;
  EndedBehind& operator=(const EndedBehind&) = delete;
  ~EndedBehind() { reset(); }

  // Hands the owner to the process's retirer, which destroys it.
  void reset() {
    if (!owner_) return;
    std::shared_ptr<T> held(std::move(owner_));
    retire::process().hand_over([held = std::move(held)]() mutable { held.reset(); });
  }
  T* get() const { return owner_.get(); }
  T* operator->() const { return owner_.get(); }
  T& operator*() const { return *owner_; }
  explicit operator bool() const { return bool(owner_); }

 private:
  std::unique_ptr<T> owner_;
};

}  // namespace palvoro
