#pragma once
// The newest job of one kind behind the window, for work asked for again and
// again of which only the newest form counts: a list fetched again, a set of
// thumbnails, a figure measured again for other settings, a file written
// again as its content changes. One choice, the class's second parameter,
// says what a newer job does to the one under way:
//
// - `UnderWay::Stops`: the one under way is told to stop and its answer
//   never lands; the newer starts at once. For work whose older form is
//   worth nothing once a newer is asked for (a fetch, a read for a screen
//   that now shows something else).
// - `UnderWay::Finishes`: the one under way is left to finish and the newer
//   waits behind it, in place of any that waited (which never runs). Never
//   two at once, and never an older one landing after a newer one: for
//   writes, whose newest must land last, and for work that cannot stop.
//
// Each job runs on a thread of its own, started by a `WindowJobs` set that
// the worker keeps, and its answer comes to the window through that set as
// any window job's; a job may have none (`LatestJob<void, ...>`, a write).
// Work bound to one thread (a device made current there once) takes the
// kept-thread form instead, `KeptLatestJob`; both keep what waits its turn
// in a `LatestSlot`.
// The window never waits here, but for `flush`, a checked wait (a test, the
// quit). The worker may be moved; what its jobs share with it lives in a
// box of its own.
//
// A worker that goes: in the stop form every job is told to stop and no
// answer lands (nothing waits). In the finish form no answer lands either;
// the person's work (a job with `AtQuit::Finish`, a write) still runs to its
// end, the one waiting included, and is waited for, checked; any other job
// waiting never starts, and one under way ends behind the window, told to
// stop as the jobs of a set that goes are.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/condition.h"
#include "base/src/latest_slot.h"
#include "base/src/window_jobs.h"

namespace palvoro {

// What a newer job does to the one under way.
enum class UnderWay : std::uint8_t {
  Stops,     // it is told to stop, its answer dropped; the newer starts now
  Finishes,  // it runs to its end; the newer waits its turn behind it
};

template <class Answer, UnderWay kRule = UnderWay::Stops>
class LatestJob {
  static_assert(!(std::is_void_v<Answer> && kRule == UnderWay::Stops),
                "a job without an answer waits its turn: nothing could tell it to stop");
  struct NoAnswers {};
  // What an answer is kept as (a job without one keeps nothing).
  using Value = std::conditional_t<std::is_void_v<Answer>, NoAnswers, Answer>;

 public:
  LatestJob() = default;
  ~LatestJob() { close(); }
  LatestJob(LatestJob&& other) noexcept : core_(std::move(other.core_)) {}
  LatestJob& operator=(LatestJob&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  LatestJob(const LatestJob&) = delete;
  LatestJob& operator=(const LatestJob&) = delete;

  // Hands over `body(const CancelFlag& stop) -> Answer` to run on a thread
  // called `name` with its quit rule, as the rule of the worker says; `wake`
  // asks for a frame once a job answered (the first job's is kept, called
  // behind the window, so it only posts). False when no thread could start;
  // a job without an answer then runs here, so that it is never lost.
  template <class Body>
  bool start(std::string name, AtQuit at_quit, const std::function<void()>& wake, Body&& body) {
    auto held = std::make_shared<std::decay_t<Body>>(std::forward<Body>(body));
    Next next{std::move(name), at_quit, [held](const CancelFlag& stop) -> Answer { return (*held)(stop); }};
    const std::shared_ptr<Core>& core = this->core();
    std::unique_lock lock(core->mutex);
    if (!core->jobs) {
      core->jobs = std::make_unique<WindowJobs>(wake);
      core->wake = wake;
    }
    if constexpr (kRule == UnderWay::Stops) {
      drop_answers(*core);
      core->handles.clear();  // each told to stop
      return launch(core, std::move(next));
    } else {
      if (core->under_way > 0 || core->waiting.waiting()) {
        core->waiting.put(std::move(next));
        return true;
      }
      if (launch(core, next)) return true;
      if constexpr (std::is_void_v<Answer>) run_here(lock, core, std::move(next));
      return false;
    }
  }

  // The next answer that landed, once, oldest first (in the stop form only
  // the newest job's ever lands); nothing while the jobs run.
  std::optional<Value> take()
    requires(!std::is_void_v<Answer>)
  {
    if (!core_) return std::nullopt;
    if (core_->jobs) core_->jobs->answer_ready();
    std::lock_guard lock(core_->mutex);
    std::erase_if(core_->handles, [](const Handle& h) { return !h.job.pending(); });
    if (core_->landed.empty()) return std::nullopt;
    std::optional<Value> out = std::move(core_->landed.front());
    core_->landed.pop_front();
    return out;
  }

  // A job handed over has not answered yet (without an answer: has not run).
  bool running() const {
    if (!core_) return false;
    std::lock_guard lock(core_->mutex);
    if (core_->waiting.waiting()) return true;
    if constexpr (std::is_void_v<Answer>) {
      return core_->under_way > 0;
    } else {
      return !core_->handles.empty() && core_->handles.back().generation == core_->generation &&
             core_->handles.back().job.pending();
    }
  }
  explicit operator bool() const { return running(); }

  // Lets go of the jobs handed over: no answer of theirs lands, the one
  // waiting never starts, and in the stop form the one under way is told to
  // stop (in the finish form it still runs to its end). Never waits.
  void drop() {
    if (!core_) return;
    std::vector<Handle> dropped;
    std::lock_guard lock(core_->mutex);
    drop_answers(*core_);
    core_->waiting.clear();
    if constexpr (kRule == UnderWay::Stops) dropped = std::exchange(core_->handles, {});
    core_->settled.notify_all();
  }

  // Waits until every job handed over so far has run (or was dropped and
  // has ended); their answers then wait for the set's next frame. A checked
  // wait: for the quit and tests, never the window.
  void flush() {
    if (!core_) return;
    std::unique_lock lock(core_->mutex);
    core_->settled.wait(lock, [&] { return core_->under_way == 0 && !core_->waiting.waiting(); });
  }

  // Waits, off the window thread (a test), until every job started here has
  // ended, its answer ready for `take`, or until `deadline`; true when none
  // runs.
  bool settle_by(std::chrono::steady_clock::time_point deadline) const {
    return !core_ || !core_->jobs || core_->jobs->settle_by(deadline);
  }

 private:
  struct Next {
    std::string name;
    AtQuit at_quit = AtQuit::Stop;
    std::function<Answer(const CancelFlag&)> body;
  };
  struct Handle {
    std::uint64_t generation = 0;
    WindowJob job;
  };
  using Landed = std::conditional_t<std::is_void_v<Answer>, NoAnswers, std::deque<Answer>>;

  // What the worker shares with its jobs' threads, under `mutex`.
  struct Core {
    std::mutex mutex;
    Condition settled{"the newest work handed over to be done"};
    std::unique_ptr<WindowJobs> jobs;  // made at the first start, gone with the worker
    std::function<void()> wake;
    std::vector<Handle> handles;  // the jobs whose answers may still land
    Landed landed;
    // An answer of an older generation never lands (the jobs it belonged
    // to were dropped); nor does one started before the last that landed.
    std::uint64_t generation = 0;
    std::uint64_t started = 0;
    std::uint64_t last_landed = 0;
    std::size_t under_way = 0;  // bodies that have not returned
    std::size_t kept_under_way = 0;  // of them, the person's work
    LatestSlot<Next> waiting;  // the finish form's next
  };

  const std::shared_ptr<Core>& core() {
    if (!core_) core_ = std::make_shared<Core>();
    return core_;
  }

  static void drop_answers(Core& core) {
    ++core.generation;
    if constexpr (!std::is_void_v<Answer>) core.landed.clear();
  }

  static void land(Core& core, std::uint64_t generation, std::uint64_t seq, Value answer)
    requires(!std::is_void_v<Answer>)
  {
    std::lock_guard lock(core.mutex);
    if (generation != core.generation || seq < core.last_landed) return;
    core.last_landed = seq;
    core.landed.push_back(std::move(answer));
  }

  // Starts `next` on a thread of its own; under the lock. False when none
  // could start (the job has not run).
  static bool launch(const std::shared_ptr<Core>& core, Next next) {
    if (!core->jobs) return false;
    const bool kept = next.at_quit == AtQuit::Finish;
    const std::uint64_t seq = ++core->started;
    ++core->under_way;
    if (kept) ++core->kept_under_way;
    auto body = [core, run = std::move(next.body), kept](const CancelFlag& stop) mutable -> Answer {
      if constexpr (std::is_void_v<Answer>) {
        run(stop);
        run = nullptr;
        one_ended(core, kept);
      } else {
        Answer answer = run(stop);
        run = nullptr;  // what the body held goes before the next starts
        one_ended(core, kept);
        return answer;
      }
    };
    bool started = false;
    if constexpr (std::is_void_v<Answer>) {
      started = core->jobs->run(std::move(next.name), next.at_quit, std::move(body));
    } else {
      WindowJob job = core->jobs->start(
          std::move(next.name), next.at_quit, std::move(body),
          [weak = std::weak_ptr<Core>(core), generation = core->generation, seq](Answer answer) {
            if (auto c = weak.lock()) land(*c, generation, seq, std::move(answer));
          });
      started = job.pending();
      if (started) core->handles.push_back(Handle{core->generation, std::move(job)});
    }
    if (!started) {
      --core->under_way;
      if (kept) --core->kept_under_way;
    }
    return started;
  }

  // A job runs on the calling thread, no thread being had for it; the lock
  // is let go meanwhile. Its answer lands as a job's would, and wakes the
  // window.
  static void run_here(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Core>& core, Next next) {
    const std::uint64_t generation = core->generation;
    const std::uint64_t seq = ++core->started;
    const std::function<void()> wake = core->wake;
    ++core->under_way;
    lock.unlock();
    if constexpr (std::is_void_v<Answer>) {
      next.body(CancelFlag());
    } else {
      land(*core, generation, seq, next.body(CancelFlag()));
      if (wake) wake();
    }
    next.body = nullptr;
    lock.lock();
    --core->under_way;
  }

  // On a job's thread, once its body returned: the job that waited its
  // turn starts (here, if no thread could start for it).
  static void one_ended(const std::shared_ptr<Core>& core, bool kept) {
    std::unique_lock lock(core->mutex);
    --core->under_way;
    if (kept) --core->kept_under_way;
    while (std::optional<Next> waited = core->waiting.take()) {
      Next next = std::move(*waited);
      if (launch(core, next)) break;
      run_here(lock, core, std::move(next));
    }
    core->settled.notify_all();
  }

  // The worker goes; see the head of the file.
  void close() {
    if (!core_) return;
    std::unique_ptr<WindowJobs> gone;
    std::vector<Handle> dropped;
    {
      std::unique_lock lock(core_->mutex);
      drop_answers(*core_);
      if constexpr (kRule == UnderWay::Stops) {
        core_->waiting.clear();
        dropped = std::exchange(core_->handles, {});
      } else {
        if (const Next* next = core_->waiting.peek(); next && next->at_quit != AtQuit::Finish) core_->waiting.clear();
        core_->settled.wait(lock, [&] { return core_->kept_under_way == 0 && !core_->waiting.waiting(); });
      }
      gone = std::move(core_->jobs);
    }
    core_.reset();
    // `gone` and `dropped` go here, outside the lock.
  }

  std::shared_ptr<Core> core_;
};

}  // namespace palvoro
