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

// Hands `owner` to the process's retirer, which destroys it.
template <class T>
void hand_over(std::unique_ptr<T> owner) {
  if (!owner) return;
  std::shared_ptr<T> held(std::move(owner));
  process().hand_over([held = std::move(held)]() mutable { held.reset(); });
}

// Hands a thread to the process's retirer, which joins it.
void join_later(Thread thread);

}  // namespace retire
}  // namespace palvoro
