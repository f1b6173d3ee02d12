#pragma once
// A pool: up to a few named threads that take jobs from one queue, in the
// order they came. A thread starts when a job comes that no idle one can
// take, never more than the pool's most; one with nothing to do waits for
// the next job or ends (the pool's shape says which: a pool kept for the
// process's life keeps its threads, one whose jobs come in bursts lets them
// go, each joined behind by the retiring thread as it ends). The threads
// end with the pool, in one of three ways:
//
// - `finish`: every job queued runs, then the threads are joined, checked
//   as every join is;
// - `stop`: the jobs still queued are dropped unrun, the pool's `CancelFlag`
//   is set (and its wake run) so that a job under way sees it, then the
//   threads are joined, checked; the pool's destructor does this;
// - `let_end`: as `stop`, but the threads are handed to the retiring thread,
//   which joins them: for a side that must not wait, such as the window.
//
// What the threads share with the pool lives in a box of its own, so that
// threads handed over outlive the pool safely.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro {

// What a pool's thread does with nothing to do.
enum class WhenIdle : unsigned char {
  Waits,  // waits for the next job until the pool ends
  Ends,   // ends; a later job starts another thread
};

struct PoolShape {
  // The threads' name: "name-N", N counted from `first_number` among the
  // threads running, or the name alone without a number.
  std::string name;
  std::size_t most = 1;
  WhenIdle idle = WhenIdle::Waits;
  std::optional<std::size_t> first_number = 1;
};

namespace pool_detail {
struct State;
}  // namespace pool_detail

class Pool {
 public:
  // `stop` is the flag the pool's ending sets (one the owner shares with
  // its jobs, or a flag of its own); `wake` (may be empty) runs after it is
  // set, taking the lock a job waits under before it notifies.
  explicit Pool(PoolShape shape, CancelFlag stop = CancelFlag(), std::function<void()> wake = {});
  Pool(Pool&&) noexcept;
  // Stops the pool held before taking over the other.
  Pool& operator=(Pool&& other) noexcept;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  // `stop`, when the pool has not ended yet.
  ~Pool();

  // Queues `job`, starting a thread for it when no idle one can take it and
  // fewer than the most run. Fails, with `job` not queued, once the pool has
  // ended, or when no thread runs and none could start (the reason).
  Status post(std::function<void()> job);
  // Waits, checked, until fewer than `jobs` wait in the queue: for a side
  // that makes work faster than the pool takes it in.
  void wait_for_room(std::size_t jobs);

  void finish();
  void stop();
  void let_end();

 private:
  // Closes the queue; without `run_queued` the jobs queued are dropped and
  // the stop is set.
  void close(bool run_queued);

  std::shared_ptr<pool_detail::State> state_;
  CancelFlag stop_;
  std::function<void()> wake_;
};

}  // namespace palvoro
