#include "base/src/latest_work.h"

#include <utility>

#include "base/src/log.h"
#include "base/src/waits.h"

namespace palvoro {

LatestWork::LatestWork(std::string name) {
  auto started = Thread::spawn(name, [this] { run(); });
  if (started) thread_ = std::move(*started);
  else log::line("threads", "no thread for " + name + ", so its work is done as it comes: " + started.error().to_string());
}

LatestWork::~LatestWork() {
  {
    std::lock_guard guard(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void LatestWork::hand(std::function<void()> job) {
  if (!job) return;
  if (!thread_.joinable()) {
    job();
    return;
  }
  {
    std::lock_guard guard(mutex_);
    pending_ = std::move(job);
  }
  cv_.notify_all();
}

void LatestWork::flush() {
  if (thread_.joinable()) waits::check("flushing latest work \"" + thread_.name() + "\"");
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return !thread_.joinable() || (!pending_ && !running_); });
}

void LatestWork::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || pending_; });
    if (!pending_) return;  // stopping, and everything has run
    std::function<void()> job = std::move(*pending_);
    pending_.reset();
    running_ = true;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    running_ = false;
    cv_.notify_all();
  }
}

}  // namespace palvoro
