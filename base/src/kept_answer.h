#pragma once
// One answer that comes later, kept for the side that asked until it takes
// it: an agent's call answered by a job behind the window (its answer gives
// it), by a save once it is on disk (the writer's thread gives it), by an
// edit applied a slice a frame (its last slice gives it). Given once, from
// any thread; taken once, and looked for without ever waiting: the window
// looks for it once a frame. A giver that goes without giving means that no
// answer will come, and the taker hears so.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <tl/expected.hpp>

namespace palvoro {

// Why `KeptAnswer::take` has nothing.
enum class NoAnswer : std::uint8_t {
  Yet,    // not given yet: look again later
  Never,  // the giver went without giving, or it was taken before
};

namespace kept_answer_detail {

template <class T>
struct Shared {
  std::mutex mutex;
  std::optional<T> value;
  bool given = false;
  bool giver_gone = false;
  bool taker_gone = false;
};

}  // namespace kept_answer_detail

template <class T>
class KeptAnswer;

// The side that gives the answer. Moved, not copied: a giver that several
// callbacks share is held in a shared pointer, and counts as gone when the
// last of them goes.
template <class T>
class Answering {
 public:
  // A giver of nothing: every give is refused.
  Answering() = default;
  Answering(Answering&& other) noexcept = default;
  Answering& operator=(Answering&& other) noexcept {
    if (this != &other) {
      leave();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;
  ~Answering() { leave(); }

  // Keeps `value` for the taker. False, and `value` dropped, when an answer
  // was given before or nobody takes it any more.
  bool give(T value) {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    if (shared_->given || shared_->taker_gone) return false;
    shared_->given = true;
    shared_->value.emplace(std::move(value));
    return true;
  }

  // Somebody still takes an answer: the taker is there and none was given.
  bool wanted() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return !shared_->given && !shared_->taker_gone;
  }

 private:
  template <class U>
  friend std::pair<Answering<U>, KeptAnswer<U>> kept_answer();
  explicit Answering(std::shared_ptr<kept_answer_detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  void leave() {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->giver_gone = true;
    }
    shared_.reset();
  }

  std::shared_ptr<kept_answer_detail::Shared<T>> shared_;
};

// The side that takes the answer.
template <class T>
class KeptAnswer {
 public:
  // An answer that never comes.
  KeptAnswer() = default;
  KeptAnswer(KeptAnswer&& other) noexcept = default;
  KeptAnswer& operator=(KeptAnswer&& other) noexcept {
    if (this != &other) {
      leave();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  KeptAnswer(const KeptAnswer&) = delete;
  KeptAnswer& operator=(const KeptAnswer&) = delete;
  ~KeptAnswer() { leave(); }

  // The answer, once; else whether one may still come. Never waits.
  tl::expected<T, NoAnswer> take() {
    if (!shared_) return tl::unexpected(NoAnswer::Never);
    std::lock_guard lock(shared_->mutex);
    if (shared_->value) {
      T out = std::move(*shared_->value);
      shared_->value.reset();
      return out;
    }
    if (shared_->given || shared_->giver_gone) return tl::unexpected(NoAnswer::Never);
    return tl::unexpected(NoAnswer::Yet);
  }

 private:
  template <class U>
  friend std::pair<Answering<U>, KeptAnswer<U>> kept_answer();
  explicit KeptAnswer(std::shared_ptr<kept_answer_detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  void leave() {
    if (!shared_) return;
    std::optional<T> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->taker_gone = true;
      dropped = std::move(shared_->value);
      shared_->value.reset();
    }
    shared_.reset();
    // `dropped` goes here, outside the lock.
  }

  std::shared_ptr<kept_answer_detail::Shared<T>> shared_;
};

// A giver and the taker of its one answer.
template <class T>
std::pair<Answering<T>, KeptAnswer<T>> kept_answer() {
  auto shared = std::make_shared<kept_answer_detail::Shared<T>>();
  return {Answering<T>(shared), KeptAnswer<T>(shared)};
}

}  // namespace palvoro
