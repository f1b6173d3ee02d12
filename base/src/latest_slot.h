#pragma once
// The one newest-wins slot: what was handed over and has not begun, of
// which only the newest counts. A newer one takes the place of the one
// waiting, which never begins; each is numbered as it comes (1, 2, ...), so
// that a side may tell whether the one it handed over has been seen to. Not
// locked: the worker that keeps it guards it with its own lock.

#include <cstdint>
#include <optional>
#include <utility>

namespace palvoro {

template <class T>
class LatestSlot {
 public:
  // Puts `value` in place of the one waiting; its number.
  std::uint64_t put(T value) {
    return put(std::move(value), [](const T&) {});
  }
  // As `put`, handing the one it replaces, if any, to `replaced(const T&)`
  // first (to count what never began).
  template <class Replaced>
  std::uint64_t put(T value, Replaced&& replaced) {
    if (value_) replaced(std::as_const(*value_));
    value_ = std::move(value);
    number_ = ++given_;
    return number_;
  }

  bool waiting() const { return value_.has_value(); }
  // The one waiting (null: none) and its number (0: none).
  const T* peek() const { return value_ ? &*value_ : nullptr; }
  std::uint64_t number() const { return value_ ? number_ : 0; }

  // Takes out the one waiting (it begins now, or it was seen to otherwise).
  std::optional<T> take() { return std::exchange(value_, std::nullopt); }
  // The one waiting never begins.
  void clear() { value_.reset(); }

 private:
  std::optional<T> value_;
  std::uint64_t number_ = 0;  // the one waiting's
  std::uint64_t given_ = 0;   // the last number given
};

}  // namespace palvoro
