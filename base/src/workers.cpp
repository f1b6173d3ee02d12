/*
 * Runs each job on a thread of its own and keeps an entry for it until that entry is taken out to
 * be joined. The job's thread sets the entry's `done` flag under the mutex; callers splice or swap
 * entries out under the same mutex and join them after letting it go. The functions at the end
 * work on one set shared by the process.
 */
#include "base/src/workers.h"

#include <utility>

namespace palvoro {

std::list<Workers::Entry> Workers::take_finished() {
  std::list<Entry> finished;
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Splicing moves the node into the other list, where `it` would go on walking, so the next
    // position is taken first.
    auto next = std::next(it);
    // Done with its job and its thread ended: joined without a wait.
    if (it->done->load(std::memory_order_acquire) && it->thread.finished())
      finished.splice(finished.end(), entries_, it);
    it = next;
  }
  return finished;
}

Status Workers::spawn(std::string name, std::function<void()> body) {
  if (!body) return fail("no job for thread " + name, ErrorKind::InvalidInput);
  reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto t = Thread::spawn(std::move(name), [this, done, body = std::move(body)] {
    body();
    {
      // Set under the mutex so that `finish_by` cannot miss the change between testing its
      // condition and going to sleep.
      std::lock_guard lock(mutex_);
      done->store(true, std::memory_order_release);
    }
    ended_.notify_all();
    if (on_end_) on_end_();
  });
  if (!t) return fail(std::move(t.error()));
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{std::move(*t), std::move(done)});
  return ok();
}

void Workers::reap() {
  // Destroying the entries joins their threads, which have finished.
  take_finished();
}

void Workers::join_all() {
  std::list<Entry> all;
  {
    std::lock_guard lock(mutex_);
    // An ending job needs `mutex_` to set its flag, so joining with it held would deadlock; the
    // entries are swapped out first.
    all.swap(entries_);
  }
  for (auto& e : all) e.thread.join();
}

std::size_t Workers::running() {
  reap();
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t Workers::held() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool Workers::finish_by(std::chrono::steady_clock::time_point deadline) {
  bool all = false;
  {
    std::unique_lock lock(mutex_);
    all = ended_.wait_until(lock, deadline, [&] {
      for (const Entry& e : entries_)
        if (!e.done->load(std::memory_order_acquire)) return false;
      return true;
    });
  }
  // Those done with their jobs are joined now, their threads only a moment
  // from their end; the rest are left running.
  std::list<Entry> done;
  {
    // This pass runs after a timeout too, and takes what is done by now. The joins happen as
    // `done` is destroyed on return, with the mutex already released.
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      auto next = std::next(it);
      if (it->done->load(std::memory_order_acquire)) done.splice(done.end(), entries_, it);
      it = next;
    }
  }
  return all;
}

namespace workers {
namespace {

Workers& process_set() {
  static Workers set;
  return set;
}

}  // namespace

bool start(std::string name, std::function<void()> task) {
  return process_set().spawn(std::move(name), std::move(task)).has_value();
}

bool finish_by(std::chrono::steady_clock::time_point deadline) { return process_set().finish_by(deadline); }

}  // namespace workers
}  // namespace palvoro
