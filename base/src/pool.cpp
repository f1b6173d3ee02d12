#include "base/src/pool.h"

#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

#include "base/src/condition.h"
#include "base/src/retire.h"
#include "base/src/thread.h"

namespace palvoro {
namespace pool_detail {

struct State {
  explicit State(PoolShape s) : shape(std::move(s)) {}

  const PoolShape shape;
  std::mutex mutex;
  Condition changed{"a pool's next job"};
  Condition room{"room in a pool's queue"};
  std::deque<std::function<void()>> jobs;
  // The threads started and not yet joined.
  std::list<Thread> threads;
  std::size_t live = 0;  // threads taking jobs
  std::size_t idle = 0;  // of them, those waiting for one
  bool closed = false;
};

namespace {

std::optional<Thread> take_current(State& s);

// A thread's loop: jobs in their order until the queue is empty and closed
// (or, for a pool whose threads end when idle, empty).
void take_jobs(const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    if (s->jobs.empty()) {
      // Left in the same hold of the lock that finds the queue empty, so
      // that a job queued after it always finds a thread.
      if (s->closed || s->shape.idle == WhenIdle::Ends) {
        --s->live;
        if (s->closed) return;  // joined by the side that ended the pool
        // Ended while the pool goes on: joined behind, by the retiring
        // thread, as it ends.
        std::optional<Thread> self = take_current(*s);
        lock.unlock();
        if (self) retire::detail::join_later(std::move(*self));
        return;
      }
      ++s->idle;
      s->changed.wait(lock, [&] { return s->closed || !s->jobs.empty(); });
      --s->idle;
      continue;
    }
    std::function<void()> job = std::move(s->jobs.front());
    s->jobs.pop_front();
    lock.unlock();
    s->room.notify_all();
    job();
    job = nullptr;  // what the job holds goes before the next starts
    lock.lock();
  }
}

std::string next_thread_name(const State& s) {
  if (!s.shape.first_number) return s.shape.name;
  return s.shape.name + "-" + std::to_string(*s.shape.first_number + s.live);
}

// The calling thread's own entry, taken out of the list; under the lock.
std::optional<Thread> take_current(State& s) {
  for (auto it = s.threads.begin(); it != s.threads.end(); ++it) {
    if (!it->is_current()) continue;
    std::optional<Thread> self(std::move(*it));
    s.threads.erase(it);
    return self;
  }
  return std::nullopt;
}

std::list<Thread> take_all(State& s) {
  std::lock_guard lock(s.mutex);
  return std::exchange(s.threads, {});
}

}  // namespace
}  // namespace pool_detail

Pool::Pool(PoolShape shape, CancelFlag stop, std::function<void()> wake)
    : state_(std::make_shared<pool_detail::State>(std::move(shape))), stop_(std::move(stop)), wake_(std::move(wake)) {}

Pool::Pool(Pool&&) noexcept = default;

Pool& Pool::operator=(Pool&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
    stop_ = std::move(other.stop_);
    wake_ = std::move(other.wake_);
  }
  return *this;
}

Pool::~Pool() { stop(); }

Status Pool::post(std::function<void()> job) {
  if (!state_) return fail("the pool has gone", ErrorKind::InvalidInput);
  pool_detail::State& s = *state_;
  if (!job) return fail("no job for the pool " + s.shape.name, ErrorKind::InvalidInput);
  {
    std::lock_guard lock(s.mutex);
    if (s.closed) return fail("the pool " + s.shape.name + " has ended");
    if (s.live < s.shape.most && s.idle <= s.jobs.size()) {
      auto t = Thread::spawn(pool_detail::next_thread_name(s), [state = state_] { pool_detail::take_jobs(state); });
      if (t) {
        ++s.live;
        s.threads.push_back(std::move(*t));
      } else if (s.live == 0) {
        // Nobody would take the job: it is not queued.
        return fail(std::move(t.error()));
      }
    }
    s.jobs.push_back(std::move(job));
  }
  s.changed.notify_one();
  return ok();
}

void Pool::wait_for_room(std::size_t jobs) {
  if (!state_) return;
  pool_detail::State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.room.wait(lock, [&] { return s.closed || s.jobs.size() < jobs; });
}

void Pool::close(bool run_queued) {
  pool_detail::State& s = *state_;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(s.mutex);
    s.closed = true;
    if (!run_queued) dropped.swap(s.jobs);
  }
  if (!run_queued) {
    stop_.cancel();
    if (wake_) wake_();
  }
  s.changed.notify_all();
  s.room.notify_all();
  // The jobs dropped go here, outside the lock.
}

void Pool::finish() {
  if (!state_) return;
  close(true);
  for (Thread& t : pool_detail::take_all(*state_)) t.join();
}

void Pool::stop() {
  if (!state_) return;
  close(false);
  for (Thread& t : pool_detail::take_all(*state_)) t.join();
}

void Pool::let_end() {
  if (!state_) return;
  close(false);
  for (Thread& t : pool_detail::take_all(*state_)) retire::detail::join_later(std::move(t));
}

}  // namespace palvoro
