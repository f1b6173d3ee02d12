#pragma once
// The workers that make narration audio or presenter clips for several
// lines off the UI thread: up to three threads take jobs in order from one
// queue, run each through a shared runner, pass its progress texts on and
// send every outcome back over one channel. A job's progress messages come
// before its outcome.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"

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

template <class Payload>
struct Queue {
  std::mutex mutex;
  std::deque<Job<Payload>> jobs;
  // Workers that `start` began and that have not ended yet; a queue that
  // outlives one run reuses them for jobs added later.
  std::size_t workers = 0;
};

inline constexpr std::size_t kMostWorkers = 3;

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

// The thread body: ends when the queue is empty or the receiver is gone.
template <class Payload, class Output>
void worker(std::shared_ptr<Queue<Payload>> queue, Sender<Message<Output>> sender,
            std::shared_ptr<const Runner<Payload, Output>> runner, std::function<void()> notify) {
  // A worker leaves the count in the same hold of the lock that finds the
  // queue empty, so jobs added after that always get a new worker.
  const auto leave = [&queue] {
    if (queue->workers > 0) --queue->workers;
  };
  for (;;) {
    Job<Payload> job;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->jobs.empty()) return leave();
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    const std::string key = job.key;
    auto report = [progress = sender, key, notify](std::string text) mutable {
      (void)progress.send(Progress{key, std::move(text)});
      if (notify) notify();
    };
    Message<Output> outcome = Failed{"the narration job did not run", key};
    // A runner that throws fails its own job; the worker goes on.
    try {
      Result<Output> r = (*runner)(job, report);
      if (r) outcome = Done<Output>{std::move(*r), key};
      else outcome = Failed{r.error().to_string(), key};
    } catch (const std::exception& e) {
      outcome = Failed{e.what(), key};
    }
    if (!sender.send(std::move(outcome))) {
      std::lock_guard lock(queue->mutex);
      return leave();
    }
    if (notify) notify();
  }
}

// Starts workers for the queued jobs, one per job, so that at most three
// run over the queue together (counting those still running from earlier).
// A worker that cannot start leaves its share of the jobs to the others;
// when none runs at all, every job left in the queue is answered as failed
// with the reason, so that no line waits for ever.
template <class Payload, class Output>
std::vector<Thread> start(std::shared_ptr<Queue<Payload>> queue, Sender<Message<Output>> sender,
                          std::shared_ptr<const Runner<Payload, Output>> runner, std::function<void()> notify,
                          const std::function<Result<Thread>(std::string, std::function<void()>)>& spawn = {}) {
  std::size_t first = 0, count = 0;
  {
    // Counted before the threads run, so that none can leave first.
    std::lock_guard lock(queue->mutex);
    first = queue->workers;
    if (first < kMostWorkers) count = std::min(queue->jobs.size(), kMostWorkers - first);
    queue->workers += count;
  }
  std::vector<Thread> threads;
  std::string reason;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "narration-" + std::to_string(first + i + 1);
    std::function<void()> body = [queue, sender, runner, notify] { worker<Payload, Output>(queue, sender, runner, notify); };
    Result<Thread> t = spawn ? spawn(name, std::move(body)) : Thread::spawn(name, std::move(body));
    if (t) {
      threads.push_back(std::move(*t));
      continue;
    }
    reason = t.error().to_string();
    std::lock_guard lock(queue->mutex);
    --queue->workers;
  }
  if (!reason.empty()) {
    std::deque<Job<Payload>> left;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->workers == 0) left.swap(queue->jobs);
    }
    for (const Job<Payload>& job : left) (void)sender.send(Failed{"Couldn\u2019t start the narration: " + reason, job.key});
    if (notify) notify();
  }
  return threads;
}

}  // namespace palvoro::narration_jobs
