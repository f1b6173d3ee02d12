#pragma once
// A slot for one value that may be computed ahead of time on a thread named
// "warm-up"; its owner collects the value when it first needs it.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/src/thread.h"

namespace palvoro::compositor {

// Starts a named thread; the slot's seam for a start that fails.
using SpawnThread = std::function<Result<Thread>(std::string name, std::function<void()> body)>;

template <class T>
class WarmUpSlot {
 public:
  WarmUpSlot() = default;
  WarmUpSlot(WarmUpSlot&&) noexcept = default;
  WarmUpSlot& operator=(WarmUpSlot&&) noexcept = default;

  // Nothing computed and no warm-up pending.
  bool empty() const { return !value_ && !thread_.joinable(); }
  bool has_value() const { return value_.has_value(); }
  // A warm-up thread started and not collected yet.
  bool pending() const { return thread_.joinable(); }

  // Starts computing the value on a "warm-up" thread, only when the slot is
  // empty: a value already there or a warm-up still pending is kept, and
  // nothing starts. Returns whether a thread started. When none can start
  // the slot stays empty and the value is computed at `take`.
  template <class F>
  bool start(F&& compute) {
    const SpawnThread spawn = [](std::string name, std::function<void()> body) {
      return Thread::spawn(std::move(name), std::move(body));
    };
    return start_with(spawn, std::forward<F>(compute));
  }

  template <class F>
  bool start_with(const SpawnThread& spawn, F&& compute) {
    if (!empty() || !spawn) return false;
    auto out = std::make_shared<std::optional<T>>();
    // The body goes into a std::function, which copies: the work is held
    // behind a shared pointer so that move-only captures work too.
    auto work = std::make_shared<std::decay_t<F>>(std::forward<F>(compute));
    auto thread = spawn("warm-up", [out, work] {
      try {
        out->emplace((*work)());
      } catch (...) {
        // A failed warm-up costs only the time to compute the value again.
      }
    });
    if (!thread) return false;
    result_ = std::move(out);
    thread_ = std::move(*thread);
    return true;
  }

  // The value: the one held, else the warm-up thread's (after joining it),
  // else computed here by `compute`. It stays in the slot.
  template <class F>
  T& take(F&& compute) {
    if (value_) return *value_;
    if (thread_.joinable()) {
      thread_.join();
      if (result_ && *result_) value_ = std::move(**result_);
    }
    result_.reset();
    if (!value_) value_.emplace(compute());
    return *value_;
  }

  void clear() {
    thread_.join();
    result_.reset();
    value_.reset();
  }

 private:
  std::optional<T> value_;
  std::shared_ptr<std::optional<T>> result_;
  Thread thread_;
};

}  // namespace palvoro::compositor
