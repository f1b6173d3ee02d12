#pragma once
// Short background jobs, each on a named thread of its own that ends by
// itself after its one job (an update check, a download, a key check). A set
// owns its threads: finished ones are joined when the next job starts or on
// `reap`, the rest when the set goes, so the side that started a job may go
// away while the job still runs. The settings pages share one set that lives
// as long as the process; at the program's end it is waited for only up to
// a bound (`workers::finish_by`), and a job still in a step that cannot be
// interrupted is then left to the process's end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/src/error.h"
#include "base/src/thread.h"

namespace palvoro {

class Workers {
 public:
  Workers() = default;
  // `on_end` runs on each job's thread once its job counts as done, for an
  // owner that joins its threads as soon as they end (woken by it, through
  // `finish_by` with a deadline of now: a thread done is then only a moment
  // from its end).
  explicit Workers(std::function<void()> on_end) : on_end_(std::move(on_end)) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join_all(); }

  // Starts `body` on a thread called `name`, after joining the finished ones.
  Status spawn(std::string name, std::function<void()> body);
  // Joins the threads that have finished.
  void reap();
  // Waits for every thread of the set.
  void join_all();
  // The threads still running.
  std::size_t running();
  // The threads not joined yet, ended ones included (each keeps its stack
  // until then).
  std::size_t held();
  // Waits until every thread of the set has finished, or until `deadline`;
  // joins those that have. True when none runs any more.
  bool finish_by(std::chrono::steady_clock::time_point deadline);

 private:
  struct Entry {
    Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Takes the finished entries out, to be joined without the lock.
  std::list<Entry> take_finished();

  std::function<void()> on_end_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Entry> entries_;
};

namespace workers {

// Starts a job in the process's own set. False when no thread could be
// started; the job then never runs.
bool start(std::string name, std::function<void()> task);
// Waits for the process's set up to `deadline` (Workers::finish_by).
bool finish_by(std::chrono::steady_clock::time_point deadline);

}  // namespace workers
}  // namespace palvoro
