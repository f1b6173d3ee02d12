#pragma once
// A thread that lives as long as its owner and ends as the owner goes: it
// is told to stop (the job's `CancelFlag` set, then the owner's `wake` run,
// so that a wait or a send of the job's own sees the stop at once), then
// joined, checked as every join is. For a worker whose job reads its owner
// (a watch, a decoder feeding its owner's channel); an owner the window
// drops goes behind it whole (`EndedBehind`).

#include <functional>
#include <string>
#include <utility>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/retire.h"
#include "base/src/thread.h"

namespace palvoro {

class OwnedThread {
 public:
  OwnedThread() = default;
  OwnedThread(OwnedThread&&) noexcept = default;
  // Ends the thread held before taking over the other.
  OwnedThread& operator=(OwnedThread&& other) noexcept {
    if (this != &other) {
      end();
      stop_ = std::move(other.stop_);
      wake_ = std::move(other.wake_);
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;
  ~OwnedThread() { end(); }

  // Starts `body(const CancelFlag& stop)` on a thread called `name`. `wake`
  // (may be empty) is run by the owner's side after the stop is set; it
  // takes the lock the job waits under before it notifies, so that no wake
  // is lost between the job's look at its flag and its wait.
  template <class F>
  static Result<OwnedThread> spawn(std::string name, F&& body, std::function<void()> wake = {}) {
    OwnedThread owned;
    const CancelFlag stop = owned.stop_;
    PV_TRY_ASSIGN(owned.thread_,
                  Thread::spawn(std::move(name), [stop, body = std::forward<F>(body)]() mutable { body(stop); }));
    owned.wake_ = std::move(wake);
    return owned;
  }

  // Starts `body(const CancelFlag& stop)` with a stop flag the owner shares
  // (several threads told to stop at once, or a flag the owner also hands
  // elsewhere).
  template <class F>
  static Result<OwnedThread> spawn_with(CancelFlag stop, std::string name, F&& body, std::function<void()> wake = {}) {
    OwnedThread owned;
    owned.stop_ = std::move(stop);
    const CancelFlag flag = owned.stop_;
    PV_TRY_ASSIGN(owned.thread_,
                  Thread::spawn(std::move(name), [flag, body = std::forward<F>(body)]() mutable { body(flag); }));
    owned.wake_ = std::move(wake);
    return owned;
  }

  // Tells the job to stop (the flag, then the wake) without waiting for it.
  void ask_to_stop() {
    if (!thread_.joinable()) return;
    stop_.cancel();
    if (wake_) wake_();
  }

  // The job has returned (or there is none): `finish` or `end` now does not
  // wait.
  bool finished() const { return thread_.finished(); }

  // Tells the job to stop and waits for it; nothing once it has ended.
  void end() {
    if (!thread_.joinable()) return;
    ask_to_stop();
    thread_.join();
    wake_ = nullptr;
  }

  // Waits for the job to end on its own, without telling it to stop.
  void finish() {
    if (thread_.joinable()) thread_.join();
    wake_ = nullptr;
  }

  // Tells the job to stop and hands the thread to the retiring thread, which
  // joins it: for a side that must not wait, such as the window.
  void let_end() {
    if (!thread_.joinable()) return;
    ask_to_stop();
    retire::detail::join_later(std::move(thread_));
    wake_ = nullptr;
  }

 private:
  CancelFlag stop_;
  std::function<void()> wake_;
  Thread thread_;
};

}  // namespace palvoro
