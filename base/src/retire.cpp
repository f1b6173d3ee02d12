#include "base/src/retire.h"

#include <utility>

namespace palvoro {

Retirer::~Retirer() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  thread_.join();
  // What came after the thread had ended (or with none started).
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(queue_);
  }
  for (auto& ending : left) ending();
}

void Retirer::hand_over(std::function<void()> ending) {
  if (!ending) return;
  auto held = std::make_shared<std::function<void()>>(std::move(ending));
  if (hand_over_behind([held] { (*held)(); })) return;
  // No thread to run it on: ending it here is the only way left.
  (*held)();
}

bool Retirer::hand_over_behind(std::function<void()> ending) {
  if (!ending) return true;
  std::unique_lock lock(mutex_);
  if (!started_ && !closing_) {
    auto t = Thread::spawn(name_, [this] { run(); });
    if (t) {
      started_ = true;
      thread_ = std::move(*t);
    }
  }
  if (!started_ || closing_) return false;
  queue_.push_back(std::move(ending));
  lock.unlock();
  queued_.notify_one();
  return true;
}

void Retirer::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, nothing left
    std::function<void()> ending = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    ending();
    // What it held goes before the next is taken up.
    ending = nullptr;
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

bool Retirer::finish_by(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [&] { return queue_.empty() && !busy_; });
}

void Retirer::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

std::size_t Retirer::pending() {
  std::lock_guard lock(mutex_);
  return queue_.size() + (busy_ ? 1 : 0);
}

namespace retire {

Retirer& process() {
  static Retirer r("retire");
  return r;
}

namespace detail {

void join_later(Thread thread) {
  if (!thread.joinable()) return;
  if (thread.finished()) {
    thread.join();
    return;
  }
  auto held = std::make_shared<Thread>(std::move(thread));
  if (process().hand_over_behind([held] { held->join(); })) return;
  if (held->is_current()) {
    // Nobody is left to join it, and it cannot join itself: it ends with
    // the process.
    new Thread(std::move(*held));  // NOLINT: kept on purpose
    return;
  }
  held->join();
}

}  // namespace detail
}  // namespace retire
}  // namespace palvoro
