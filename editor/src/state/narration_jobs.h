#pragma once
// The workers that make narration audio or presenter clips for several
// lines off the UI thread: up to three threads of one pool take jobs in
// order and run each through a shared runner. Each batch of lines handed
// over is a window job whose reports carry its lines' progress texts and
// outcomes to the window; a job's progress comes before its outcome.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/src/condition.h"
#include "base/src/error.h"
#include "base/src/pool.h"
#include "base/src/window_jobs.h"

namespace palvoro::narration_jobs {

// One narration line to speak, as it stood when it was handed over.
struct LineToSpeak {
  std::uint64_t id = 0;
  std::string text;
  std::string voice_id;
  std::string model_id;
};

template <class Payload>
struct Job {
  std::uint64_t number = 0;
  Payload payload;
  std::string key;  // the line whose status the job's messages name
};

inline constexpr std::size_t kMostWorkers = 3;

// The workers: "narration-1" to "narration-3", each ending once no job is
// left; `stop` is set as the pool goes (a runner may look at it), the jobs
// still queued then dropped unrun. Shared with the batches being handed to
// them, which may still be posting as their owner lets the pool end.
inline std::shared_ptr<Pool> workers(CancelFlag stop = CancelFlag()) {
  return std::make_shared<Pool>(PoolShape{"narration", kMostWorkers, WhenIdle::Ends}, std::move(stop));
}

struct Progress {
  std::string key;
  std::string text;
};
template <class Output>
struct Done {
  Output output;
  std::string key;
};
struct Failed {
  std::string error;
  std::string key;
};
template <class Output>
using Message = std::variant<Progress, Done<Output>, Failed>;

template <class Payload, class Output>
using Runner = std::function<Result<Output>(const Job<Payload>&, const std::function<void(std::string)>&)>;

namespace detail {

// What a batch's job and its lines on the workers share: how many lines are
// still queued or being made. A line's hold lets go as its job runs out or
// is dropped unrun (the pool ended), so the batch never waits for a line
// that will not come.
struct Batch {
  std::mutex mutex;
  Condition ended{"the narration lines of a batch"};
  std::size_t left = 0;
};
struct LineHold {
  explicit LineHold(std::shared_ptr<Batch> batch) : batch_(std::move(batch)) {
    std::lock_guard lock(batch_->mutex);
    ++batch_->left;
  }
  LineHold(const LineHold&) = delete;
  LineHold& operator=(const LineHold&) = delete;
  ~LineHold() {
    std::lock_guard lock(batch_->mutex);
    if (--batch_->left == 0) batch_->ended.notify_all();
  }

 private:
  std::shared_ptr<Batch> batch_;
};

}  // namespace detail

// Runs one job on a worker: its progress texts, then its outcome, reported.
template <class Payload, class Output>
void run_one(const Job<Payload>& job, const Reports<Message<Output>>& reports, const Runner<Payload, Output>& runner) {
  const std::string key = job.key;
  auto report = [&reports, key](std::string text) { (void)reports.send(Progress{key, std::move(text)}); };
  Message<Output> outcome = Failed{"the narration job did not run", key};
  // A runner that throws fails its own job; the worker goes on.
  try {
    Result<Output> r = runner(job, report);
    if (r) outcome = Done<Output>{std::move(*r), key};
    else outcome = Failed{r.error().to_string(), key};
  } catch (const std::exception& e) {
    outcome = Failed{e.what(), key};
  }
  (void)reports.send(std::move(outcome));
}

// The body of a batch's job: hands the jobs to `pool`'s workers, in order
// (one worker starts per job while fewer than three run, counting those
// still running from earlier), and waits, behind the window, until each has
// been made or dropped. A job no worker can take (none runs and none could
// start) is reported as failed with the reason, so that no line waits for
// ever.
template <class Payload, class Output>
void hand_to_workers(Pool& pool, std::vector<Job<Payload>> jobs, const Reports<Message<Output>>& reports,
                     const std::shared_ptr<const Runner<Payload, Output>>& runner) {
  auto batch = std::make_shared<detail::Batch>();
  for (Job<Payload>& job : jobs) {
    const std::string key = job.key;
    auto held = std::make_shared<const Job<Payload>>(std::move(job));
    const Status posted = pool.post([held, reports, runner, hold = std::make_shared<detail::LineHold>(batch)] {
      run_one<Payload, Output>(*held, reports, *runner);
    });
    if (!posted)
      (void)reports.send(Failed{"Couldn\u2019t start the narration: " + posted.error().to_string(), key});
  }
  std::unique_lock lock(batch->mutex);
  batch->ended.wait(lock, [&] { return batch->left == 0; });
}

// Starts a batch of jobs as one job of `window` ("narrating-lines"), whose
// reports are the jobs' progress texts and outcomes, each taken by
// `on_message` on the window thread, a job's progress before its outcome.
// The lines' calls to the voice services cannot be cut short: the quit
// leaves the batch at its bound. Dropping the handle drops what was still to
// be reported; the lines go on until their owner ends the pool.
template <class Payload, class Output>
[[nodiscard]] WindowJob start(WindowJobs& window, std::shared_ptr<Pool> pool, std::vector<Job<Payload>> jobs,
                              std::shared_ptr<const Runner<Payload, Output>> runner,
                              std::function<void(Message<Output>)> on_message) {
  return window.stream<Message<Output>>(
      "narrating-lines", AtQuit::Abandon,
      [pool = std::move(pool), jobs = std::move(jobs), runner = std::move(runner)](
          const CancelFlag&, const Reports<Message<Output>>& reports) mutable {
        hand_to_workers<Payload, Output>(*pool, std::move(jobs), reports, runner);
      },
      std::move(on_message), [] {});
}

}  // namespace palvoro::narration_jobs
