#include "base/src/window_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

#include "base/src/held_frames.h"
#include "base/src/log.h"
#include "base/src/retire.h"
#include "base/src/waits.h"

namespace palvoro {

const char* at_quit_name(AtQuit rule) {
  switch (rule) {
    case AtQuit::Finish: return "finish";
    case AtQuit::Stop: return "stop";
    case AtQuit::Abandon: return "abandon";
  }
  return "stop";
}

namespace window_jobs_detail {

struct State {
  std::function<void()> wake;
  std::deque<std::shared_ptr<Entry>> ready;  // ended, answer not run yet
  bool quitting = false;
  bool closed = false;  // the set is gone
};

namespace {

// Every set's jobs, so that the program's quit reaches them all. One lock
// guards them and every set's state: jobs are few and their steps short.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;  // a job ended
  std::list<std::shared_ptr<Entry>> running;
  bool quitting = false;
};

Registry& registry() {
  // Never destroyed: a job may end while the program's statics go.
  static Registry* r = new Registry();
  return *r;
}

bool told_to_stop_at_quit(AtQuit rule) { return rule != AtQuit::Finish; }

// On the job's own thread, once its body has returned and what it held is
// gone.
void ended(const std::shared_ptr<State>& state, const std::shared_ptr<Entry>& entry) {
  Registry& r = registry();
  Thread mine;
  {
    std::lock_guard lock(r.mutex);
    entry->ended = true;
    mine = std::move(entry->thread);
    // Once the quit began no frame answers, but the person's work keeps its
    // answer for the owner that asks for it (`finish_and_answer_kept_work`).
    const bool quitting = state->quitting || r.quitting;
    if (entry->answer && !state->closed && (!quitting || entry->at_quit == AtQuit::Finish)) {
      state->ready.push_back(entry);
      // Under the lock, so that a set going away cannot be woken after; the
      // loop is not woken for the quit's answers.
      if (state->wake && !quitting) state->wake();
    }
  }
  // The thread is joined behind the window as soon as it returns: nobody
  // has to come back for it. It is handed over before the job counts as
  // ended, so that a quit that saw every job end finds it there.
  retire::detail::join_later(std::move(mine));
  {
    std::lock_guard lock(r.mutex);
    r.running.remove(entry);
  }
  r.changed.notify_all();
}

// Waits until no job that `counts` is running, or until `deadline`.
template <class Counts>
bool wait_for_jobs(std::optional<std::chrono::steady_clock::time_point> deadline, Counts counts) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  auto none = [&] { return std::none_of(r.running.begin(), r.running.end(), counts); };
  if (!deadline) {
    r.changed.wait(lock, none);
    return true;
  }
  if (r.changed.wait_until(lock, *deadline, none)) return true;
  for (const auto& entry : r.running)
    if (counts(entry))
      log::line("jobs", entry->name + " (" + at_quit_name(entry->at_quit) + " at the quit) is left to the process\u2019s end");
  return false;
}

void tell_to_stop(const std::list<std::shared_ptr<Entry>>& running, const State* of) {
  for (const auto& entry : running)
    if ((!of || entry->owner.lock().get() == of) && told_to_stop_at_quit(entry->at_quit)) entry->stop.cancel();
}

// Under the registry's lock: what `entry` has to run next on the window
// thread (its oldest report, else its answer once it ended), taken out of it;
// none when it has nothing now. `is_answer` says which it is.
std::function<void()> take_next(Entry& entry, bool& is_answer) {
  is_answer = false;
  if (!entry.answer) return {};
  if (!entry.reports.empty()) {
    std::function<void()> next = std::move(entry.reports.front());
    entry.reports.pop_front();
    return next;
  }
  if (!entry.ended) return {};
  is_answer = true;
  std::function<void()> answer = std::move(entry.answer);
  entry.answer = nullptr;
  return answer;
}

}  // namespace

bool report(const std::shared_ptr<State>& state, const std::shared_ptr<Entry>& entry, std::function<void()> report) {
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    if (entry->answer && !state->closed) {
      entry->reports.push_back(std::move(report));
      // Past the quit's start no frame runs them; the owner that takes in
      // the job's answer at the quit runs them first.
      if (!(state->quitting || r.quitting)) {
        state->ready.push_back(entry);
        if (state->wake) state->wake();
      }
      return true;
    }
  }
  // Nobody takes it: what it holds goes here, outside the lock.
  return false;
}

bool start(const std::shared_ptr<State>& state, const std::shared_ptr<Entry>& entry, std::function<void()> work) {
  Registry& r = registry();
  entry->owner = state;
  // The lock is held while the thread starts, so that the job's end always
  // finds its thread stored.
  std::lock_guard lock(r.mutex);
  if ((state->quitting || r.quitting) && told_to_stop_at_quit(entry->at_quit)) entry->stop.cancel();
  auto t = Thread::spawn(entry->name, [state, entry, work = std::move(work)]() mutable {
    work();
    work = nullptr;
    ended(state, entry);
  });
  if (!t) {
    log::line("jobs", "couldn\u2019t start " + entry->name + ": " + t.error().to_string());
    entry->answer = nullptr;
    return false;
  }
  entry->thread = std::move(*t);
  r.running.push_back(entry);
  return true;
}

}  // namespace window_jobs_detail

using window_jobs_detail::Entry;
using window_jobs_detail::registry;
using window_jobs_detail::State;

void WindowJob::drop() {
  if (!entry_) return;
  std::function<void()> answer;
  std::deque<std::function<void()>> reports;
  {
    std::lock_guard lock(registry().mutex);
    answer = std::move(entry_->answer);
    entry_->answer = nullptr;
    reports.swap(entry_->reports);
  }
  entry_->stop.cancel();
  entry_.reset();
  state_.reset();
  // `answer` and `reports` (and what they hold) go here, outside the lock.
}

bool WindowJob::answer_by(std::chrono::steady_clock::time_point deadline) {
  if (!entry_) return false;
  waits::check("waiting for a job behind the window to answer");
  auto& r = registry();
  std::vector<std::function<void()>> steps;
  bool answered = false;
  {
    std::unique_lock lock(r.mutex);
    if (!r.changed.wait_until(lock, deadline, [&] { return entry_->ended; })) return false;
    bool is_answer = false;
    while (auto next = window_jobs_detail::take_next(*entry_, is_answer)) {
      steps.push_back(std::move(next));
      answered = is_answer;
    }
  }
  // The handle is done with before the answer runs: an answer may replace
  // the very handle it came through.
  entry_.reset();
  state_.reset();
  // Outside the lock, in order: an answer may start the next job.
  for (auto& step : steps) step();
  return answered;
}

bool WindowJob::pending() const {
  if (!entry_) return false;
  std::lock_guard lock(registry().mutex);
  return bool(entry_->answer);
}

WindowJobs::WindowJobs(std::function<void()> wake) : state_(std::make_shared<State>()) {
  state_->wake = std::move(wake);
}

WindowJobs::~WindowJobs() {
  std::vector<std::function<void()>> dropped;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  state_->closed = true;
  state_->wake = nullptr;
  const auto drop = [&](Entry& entry) {
    if (entry.answer) dropped.push_back(std::move(entry.answer));
    entry.answer = nullptr;
    for (auto& report : entry.reports) dropped.push_back(std::move(report));
    entry.reports.clear();
  };
  for (auto& entry : r.running) {
    if (entry->owner.lock() != state_) continue;
    if (window_jobs_detail::told_to_stop_at_quit(entry->at_quit)) entry->stop.cancel();
    drop(*entry);
  }
  for (auto& entry : state_->ready) drop(*entry);
  state_->ready.clear();
  // `dropped` goes after the lock (declared before it).
}

std::size_t WindowJobs::answer_ready() {
  auto& r = registry();
  std::size_t ran = 0;
  while (true) {
    std::function<void()> answer;
    {
      std::lock_guard lock(r.mutex);
      if (state_->quitting || r.quitting) return ran;
      // Each place in the queue is one report or one end; what was dropped,
      // or ran before (at the quit), is passed over.
      bool is_answer = false;
      while (!answer && !state_->ready.empty()) {
        answer = window_jobs_detail::take_next(*state_->ready.front(), is_answer);
        state_->ready.pop_front();
      }
      if (!answer) return ran;
    }
    // Outside the lock: an answer may start the next job.
    answer();
    ++ran;
  }
}

std::size_t WindowJobs::running() const {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return std::size_t(std::count_if(r.running.begin(), r.running.end(),
                                   [&](const std::shared_ptr<Entry>& e) { return e->owner.lock() == state_; }));
}

bool WindowJobs::settle_by(std::chrono::steady_clock::time_point deadline) const {
  waits::check("waiting for jobs behind the window to end");
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  return r.changed.wait_until(lock, deadline, [&] {
    return std::none_of(r.running.begin(), r.running.end(),
                        [&](const std::shared_ptr<Entry>& e) { return e->owner.lock() == state_; });
  });
}

void WindowJobs::begin_quit() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (state_->quitting) return;
  state_->quitting = true;
  window_jobs_detail::tell_to_stop(r.running, state_.get());
}

void WindowJobs::finish_kept_work() {
  begin_quit();
  waits::check("finishing the person's work behind the window");
  window_jobs_detail::wait_for_jobs(std::nullopt, [&](const std::shared_ptr<Entry>& e) {
    return e->at_quit == AtQuit::Finish && e->owner.lock() == state_;
  });
}

std::size_t WindowJobs::finish_and_answer_kept_work() {
  finish_kept_work();
  auto& r = registry();
  std::size_t ran = 0;
  while (true) {
    std::function<void()> answer;
    bool is_answer = false;
    {
      std::lock_guard lock(r.mutex);
      // What was dropped is passed over; the answers of jobs that are not
      // the person's work stay unrun. A kept job's reports run before its
      // answer.
      for (auto it = state_->ready.begin(); it != state_->ready.end();) {
        if (!(*it)->answer) {
          it = state_->ready.erase(it);
        } else if ((*it)->at_quit != AtQuit::Finish) {
          ++it;
        } else {
          answer = window_jobs_detail::take_next(**it, is_answer);
          if (!answer || is_answer) it = state_->ready.erase(it);
          if (answer) break;
        }
      }
      if (!answer) return ran;
    }
    answer();
    if (is_answer) ++ran;
  }
}

bool WindowJobs::end_by(std::chrono::steady_clock::time_point deadline) {
  begin_quit();
  waits::check("ending the jobs behind the window");
  return window_jobs_detail::wait_for_jobs(deadline,
                                           [&](const std::shared_ptr<Entry>& e) { return e->owner.lock() == state_; });
}

namespace window_jobs {

void begin_quit() {
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.quitting) return;
    r.quitting = true;
    window_jobs_detail::tell_to_stop(r.running, nullptr);
  }
  held_frames::quit_began();  // a test's held steps go on
}

void finish_kept_work() {
  begin_quit();
  waits::check("finishing the person's work behind the window");
  window_jobs_detail::wait_for_jobs(std::nullopt,
                                    [](const std::shared_ptr<Entry>& e) { return e->at_quit == AtQuit::Finish; });
}

bool end_by(std::chrono::steady_clock::time_point deadline) {
  begin_quit();
  waits::check("ending the jobs behind the window");
  return window_jobs_detail::wait_for_jobs(deadline, [](const std::shared_ptr<Entry>&) { return true; });
}

}  // namespace window_jobs
}  // namespace palvoro
