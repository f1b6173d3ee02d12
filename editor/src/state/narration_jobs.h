#pragma once
// The workers that make narration audio or presenter clips for several
// lines off the UI thread: up to three threads of one pool take jobs in
// order, run each through a shared runner, pass its progress texts on and
// send every outcome back over one channel. A job's progress messages come
// before its outcome.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/pool.h"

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
// still queued then dropped unrun.
inline Pool workers(CancelFlag stop = CancelFlag()) {
  return Pool(PoolShape{"narration", kMostWorkers, WhenIdle::Ends}, std::move(stop));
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

// Runs one job on a worker: its progress texts, then its outcome, sent.
template <class Payload, class Output>
void run_one(const Job<Payload>& job, Sender<Message<Output>>& sender, const Runner<Payload, Output>& runner,
             const std::function<void()>& notify) {
  const std::string key = job.key;
  auto report = [progress = sender, key, notify](std::string text) mutable {
    (void)progress.send(Progress{key, std::move(text)});
    if (notify) notify();
  };
  Message<Output> outcome = Failed{"the narration job did not run", key};
  // A runner that throws fails its own job; the worker goes on.
  try {
    Result<Output> r = runner(job, report);
    if (r) outcome = Done<Output>{std::move(*r), key};
    else outcome = Failed{r.error().to_string(), key};
  } catch (const std::exception& e) {
    outcome = Failed{e.what(), key};
  }
  if (sender.send(std::move(outcome)) && notify) notify();
}

// Hands the jobs to `pool`'s workers, in order: one worker starts per job
// while fewer than three run (counting those still running from earlier).
// A job no worker can take (none runs and none could start) is answered as
// failed with the reason, so that no line waits for ever.
template <class Payload, class Output>
void start(Pool& pool, std::vector<Job<Payload>> jobs, const Sender<Message<Output>>& sender,
           std::shared_ptr<const Runner<Payload, Output>> runner, std::function<void()> notify) {
  bool refused = false;
  for (Job<Payload>& job : jobs) {
    const std::string key = job.key;
    auto held = std::make_shared<const Job<Payload>>(std::move(job));
    const Status posted = pool.post([held, tx = Sender<Message<Output>>(sender), runner, notify]() mutable {
      run_one<Payload, Output>(*held, tx, *runner, notify);
    });
    if (posted) continue;
    (void)Sender<Message<Output>>(sender).send(
        Failed{"Couldn\u2019t start the narration: " + posted.error().to_string(), key});
    refused = true;
  }
  if (refused && notify) notify();
}

}  // namespace palvoro::narration_jobs
