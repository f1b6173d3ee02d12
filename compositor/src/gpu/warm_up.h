#pragma once
// A slot for one value that may be computed ahead of time on a thread named
// "warm-up"; its owner collects the value when it first needs it.

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "base/src/thread.h"

namespace palvoro::compositor {

template <class T>
class WarmUpSlot {
 public:
  WarmUpSlot() = default;
  WarmUpSlot(WarmUpSlot&&) noexcept = default;
  WarmUpSlot& operator=(WarmUpSlot&&) noexcept = default;

  bool empty() const { return !value_ && !thread_.joinable(); }
  bool has_value() const { return value_.has_value(); }

  // Starts computing the value on a "warm-up" thread (joining one that was
  // already running). When no thread can start, the value is computed at
  // `take`.
  template <class F>
  void start(F&& compute) {
    value_.reset();
    thread_.join();
    result_ = std::make_shared<std::optional<T>>();
    auto thread = Thread::spawn("warm-up", [out = result_, compute = std::forward<F>(compute)]() mutable {
      try {
        out->emplace(compute());
      } catch (...) {
        // A failed warm-up costs only the time to compute the value again.
      }
    });
    if (thread) thread_ = std::move(*thread);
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
