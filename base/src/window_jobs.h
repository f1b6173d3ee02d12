#pragma once
// Work done behind the window that answers on it, in one shape. A job has a
// name (its thread's), a body that is given a stop flag and returns a result,
// an answer that runs later on the window thread with that result, and a
// rule for what the program's quit does to it. The window never waits for a
// job: its answer comes in the frame after the body returns (the set wakes
// the loop), and each job's thread is joined behind the window as soon as
// the body has returned, by the job itself.
//
// The side that starts a job holds a `WindowJob`. Dropped (or replaced), the
// job is asked to stop and its answer never runs; nothing waits. A job
// started with `run` has no answer and no handle: the set owns it. A job
// started with `stream` sends reports on its way (a step reached, each
// picture it made), each run on the window thread in the order sent, all
// before its answer, the end.
//
// The quit: `begin_quit` tells the jobs that may stop to stop and runs no
// answer any more in frames; `finish_kept_work` waits for those that keep
// the person's work (`finish_and_answer_kept_work` runs their answers too,
// for an owner that records what they did); `end_by` gives the rest until
// the quit's bound, after which a job still inside its step is left to the
// process's end, never joined. A set does so for its own jobs; the functions
// of `window_jobs` do so for every set of the process (the program's quit).
// An owner that takes in what one job did at the quit waits for that job's
// answer alone (`WindowJob::answer_by`), bounded.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/src/cancel.h"
#include "base/src/thread.h"

namespace palvoro {

// What the program's quit does to a job.
enum class AtQuit : std::uint8_t {
  // The person's work (a save, a take made into a project, a folder that
  // must not stay behind): not told to stop, and the quit waits for its end.
  Finish,
  // Told to stop as the quit begins; it looks at its flag between steps and
  // ends within the quit's bound.
  Stop,
  // Inside a step that cannot be interrupted (a network call, a driver's
  // compile, one recognition): told to stop all the same, given the quit's
  // bound, then left to the process's end.
  Abandon,
};

const char* at_quit_name(AtQuit rule);

namespace window_jobs_detail {

struct State;

struct Entry {
  std::string name;
  std::weak_ptr<State> owner;
  AtQuit at_quit = AtQuit::Stop;
  CancelFlag stop;
  Thread thread;
  // Run on the window thread once the body has returned; only the window
  // thread touches it (it runs, or it is dropped unrun).
  std::function<void()> answer;
  // A streaming job's reports not run yet, oldest first; they run while the
  // answer is still to run, and go with it when it is dropped.
  std::deque<std::function<void()>> reports;
  bool ended = false;
};

// Starts `entry`'s thread; `work` runs the body and keeps its result for the
// answer. False when no thread could start (the job never runs).
bool start(const std::shared_ptr<State>& state, const std::shared_ptr<Entry>& entry, std::function<void()> work);
// On the job's thread: queues `report` for the window thread. False when
// nobody takes it any more (the answer was dropped, the set is gone).
bool report(const std::shared_ptr<State>& state, const std::shared_ptr<Entry>& entry, std::function<void()> report);

}  // namespace window_jobs_detail

// What the body of a streaming job sends its reports through.
template <class Report>
class Reports {
 public:
  // Hands `report` to the window thread, where it runs after the reports
  // sent before it and before the job's answer. False once nobody takes
  // them (the handle dropped, the set gone): the body may end then.
  bool send(Report report) const {
    auto held = std::make_shared<Report>(std::move(report));
    return window_jobs_detail::report(state_, entry_, [on = on_, held] { (*on)(std::move(*held)); });
  }

 private:
  friend class WindowJobs;
  using On = std::function<void(Report)>;
  Reports(std::shared_ptr<window_jobs_detail::State> state, std::shared_ptr<window_jobs_detail::Entry> entry,
          std::shared_ptr<On> on)
      : state_(std::move(state)), entry_(std::move(entry)), on_(std::move(on)) {}
  std::shared_ptr<window_jobs_detail::State> state_;
  std::shared_ptr<window_jobs_detail::Entry> entry_;
  std::shared_ptr<On> on_;
};

namespace window_jobs_detail {

}  // namespace window_jobs_detail

// The handle of a job with an answer.
class WindowJob {
 public:
  WindowJob() = default;
  WindowJob(WindowJob&& other) noexcept = default;
  WindowJob& operator=(WindowJob&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  WindowJob(const WindowJob&) = delete;
  WindowJob& operator=(const WindowJob&) = delete;
  ~WindowJob() { drop(); }

  // Asks the job to stop and lets go of its answer, which never runs.
  // Never waits.
  void drop();
  // Started, and its answer has neither run nor been dropped.
  bool pending() const;
  explicit operator bool() const { return pending(); }
  // For the quit, which takes in what this job did: waits (checked, as
  // every wait is) until its body has returned or until `deadline`, then
  // runs here, on the window thread, what it has still to answer (its
  // reports, then its answer), as a frame would have before the quit.
  // True when the answer ran; false when the job is still running at
  // `deadline`, or its answer ran or was dropped before.
  bool answer_by(std::chrono::steady_clock::time_point deadline);

 private:
  friend class WindowJobs;
  WindowJob(std::shared_ptr<window_jobs_detail::State> state, std::shared_ptr<window_jobs_detail::Entry> entry)
      : state_(std::move(state)), entry_(std::move(entry)) {}

  std::shared_ptr<window_jobs_detail::State> state_;
  std::shared_ptr<window_jobs_detail::Entry> entry_;
};

class WindowJobs {
 public:
  // `wake` asks the window's loop for a frame; it is called on the job's
  // thread when an answer is ready, under the jobs' lock, so it only posts
  // (it never calls back into a set).
  explicit WindowJobs(std::function<void()> wake = {});
  // Never waits: answers not run are dropped, the jobs that may stop are
  // told to, and each thread is still joined behind the window as its job
  // ends.
  ~WindowJobs();
  WindowJobs(const WindowJobs&) = delete;
  WindowJobs& operator=(const WindowJobs&) = delete;

  // Starts `body(const CancelFlag& stop)` on a thread called `name`; what it
  // returns is handed to `answer` on the window thread, at the first
  // `answer_ready` after it returned, while the handle lives. The result
  // should be plain data: an answer dropped after the body returned takes
  // the result with it on the window thread. Without a thread (none could
  // start, said in the log) the job never runs and the handle is empty.
  template <class Body, class Answer>
  [[nodiscard]] WindowJob start(std::string name, AtQuit at_quit, Body&& body, Answer&& answer);
  // As above, with the caller's flag as the job's stop: a work that streams
  // progress and has its own Cancel (an export, an upload) is stopped by it
  // and still answers with how it ended. Dropping the handle and the quit
  // cancel that same flag.
  template <class Body, class Answer>
  [[nodiscard]] WindowJob start(std::string name, AtQuit at_quit, CancelFlag stop, Body&& body, Answer&& answer);

  // As `start`, for a job that reports on its way: `body(const CancelFlag&
  // stop, const Reports<Report>& reports)` sends each report, which
  // `on_report` takes on the window thread, in the order sent; what the body
  // returns goes to `answer` after the last report.
  template <class Report, class Body, class OnReport, class Answer>
  [[nodiscard]] WindowJob stream(std::string name, AtQuit at_quit, Body&& body, OnReport&& on_report,
                                 Answer&& answer);
  // As above, with the caller's flag as the job's stop, as `start`'s: a
  // work that reports its progress and has its own Cancel (an export, an
  // upload) is stopped by it and still answers with how it ended.
  template <class Report, class Body, class OnReport, class Answer>
  [[nodiscard]] WindowJob stream(std::string name, AtQuit at_quit, CancelFlag stop, Body&& body,
                                 OnReport&& on_report, Answer&& answer);

  // Starts `body(const CancelFlag& stop)`, which answers nobody, on a thread
  // called `name`; the set owns it. False when no thread could start.
  template <class Body>
  bool run(std::string name, AtQuit at_quit, Body&& body);

  // On the window thread, once a frame: the answers of the jobs that have
  // ended, in the order they ended. Returns how many ran.
  std::size_t answer_ready();
  // Jobs whose bodies have not returned yet.
  std::size_t running() const;
  // Waits, off the window thread (a test waiting for its job), until every
  // job of the set has ended or until `deadline`; their answers then wait
  // for `answer_ready`. True when none runs.
  bool settle_by(std::chrono::steady_clock::time_point deadline) const;

  // The quit begins: no answer runs from now on, and every job that is not
  // the person's work is told to stop.
  void begin_quit();
  // Waits, without a bound, for the jobs that keep the person's work
  // (begins the quit first).
  void finish_kept_work();
  // As `finish_kept_work`, then runs on the window thread the answers of
  // those jobs (they run no more in frames once the quit began), for an
  // owner that takes in what they did before it saves for the last time.
  // Returns how many ran; the answers of the other jobs never run.
  std::size_t finish_and_answer_kept_work();
  // Waits for every job still running until `deadline`. True when none is
  // left; those left to the process's end are named in the log.
  bool end_by(std::chrono::steady_clock::time_point deadline);

 private:
  // `start`, with `before(entry)` called before the job's thread starts.
  template <class Body, class Answer, class Before>
  WindowJob start_with(std::string name, AtQuit at_quit, CancelFlag stop_flag, Body&& body, Answer&& answer,
                       Before&& before);

  std::shared_ptr<window_jobs_detail::State> state_;
};

template <class Body, class Answer>
WindowJob WindowJobs::start(std::string name, AtQuit at_quit, Body&& body, Answer&& answer) {
  return start(std::move(name), at_quit, CancelFlag(), std::forward<Body>(body), std::forward<Answer>(answer));
}

template <class Body, class Answer>
WindowJob WindowJobs::start(std::string name, AtQuit at_quit, CancelFlag stop_flag, Body&& body, Answer&& answer) {
  return start_with(std::move(name), at_quit, std::move(stop_flag), std::forward<Body>(body),
                    std::forward<Answer>(answer), [](const std::shared_ptr<window_jobs_detail::Entry>&) {});
}

template <class Body, class Answer, class Before>
WindowJob WindowJobs::start_with(std::string name, AtQuit at_quit, CancelFlag stop_flag, Body&& body, Answer&& answer,
                                 Before&& before) {
  using R = std::invoke_result_t<std::decay_t<Body>&, const CancelFlag&>;
  auto entry = std::make_shared<window_jobs_detail::Entry>();
  entry->name = std::move(name);
  entry->at_quit = at_quit;
  entry->stop = std::move(stop_flag);
  // The result waits here between the job's thread and the window's.
  using Kept = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
  auto kept = std::make_shared<Kept>();
  // Held in a shared box so that a job whose answer is move-only fits in a
  // std::function; only the window thread touches it.
  auto answer_box = std::make_shared<std::decay_t<Answer>>(std::forward<Answer>(answer));
  entry->answer = [kept, answer_box] {
    if constexpr (std::is_void_v<R>) (*answer_box)();
    else (*answer_box)(std::move(**kept));
  };
  const CancelFlag stop = entry->stop;
  auto work = [kept, stop, body = std::make_shared<std::decay_t<Body>>(std::forward<Body>(body))]() mutable {
    {
      // What the body holds goes with it, before the job counts as ended.
      auto held = std::move(body);
      if constexpr (std::is_void_v<R>) {
        (*held)(stop);
        *kept = true;
      } else {
        kept->emplace((*held)(stop));
      }
    }
    kept.reset();
  };
  before(entry);
  if (!window_jobs_detail::start(state_, entry, std::move(work))) return WindowJob();
  return WindowJob(state_, std::move(entry));
}

template <class Report, class Body, class OnReport, class Answer>
WindowJob WindowJobs::stream(std::string name, AtQuit at_quit, Body&& body, OnReport&& on_report, Answer&& answer) {
  return stream<Report>(std::move(name), at_quit, CancelFlag(), std::forward<Body>(body),
                        std::forward<OnReport>(on_report), std::forward<Answer>(answer));
}

template <class Report, class Body, class OnReport, class Answer>
WindowJob WindowJobs::stream(std::string name, AtQuit at_quit, CancelFlag stop_flag, Body&& body,
                             OnReport&& on_report, Answer&& answer) {
  // The entry the reports go to is the one `start` makes: it is handed over
  // to the body before the thread starts.
  auto entry_box = std::make_shared<std::shared_ptr<window_jobs_detail::Entry>>();
  auto on = std::make_shared<typename Reports<Report>::On>(std::forward<OnReport>(on_report));
  auto state = state_;
  auto streaming = [entry_box, on, state,
                    body = std::make_shared<std::decay_t<Body>>(std::forward<Body>(body))](const CancelFlag& stop) mutable {
    const Reports<Report> reports(state, std::move(*entry_box), std::move(on));
    state.reset();
    auto held = std::move(body);
    return (*held)(stop, reports);
  };
  return start_with(std::move(name), at_quit, std::move(stop_flag), std::move(streaming), std::forward<Answer>(answer),
                    [entry_box](const std::shared_ptr<window_jobs_detail::Entry>& entry) { *entry_box = entry; });
}

template <class Body>
bool WindowJobs::run(std::string name, AtQuit at_quit, Body&& body) {
  auto entry = std::make_shared<window_jobs_detail::Entry>();
  entry->name = std::move(name);
  entry->at_quit = at_quit;
  const CancelFlag stop = entry->stop;
  auto work = [stop, body = std::make_shared<std::decay_t<Body>>(std::forward<Body>(body))]() mutable {
    auto held = std::move(body);
    (*held)(stop);
  };
  return window_jobs_detail::start(state_, entry, std::move(work));
}

namespace window_jobs {

// The program's quit, for the jobs of every set: as WindowJobs's own.
void begin_quit();
void finish_kept_work();
bool end_by(std::chrono::steady_clock::time_point deadline);

}  // namespace window_jobs
}  // namespace palvoro
