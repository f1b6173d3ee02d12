#pragma once
// The newest-wins worker's kept-thread form: asks of one kind served one
// after another on one thread kept for the worker's whole life, for work
// bound to its thread (a device made current there once, state that only
// that thread touches). As in `LatestJob`'s finish form, the ask under way
// runs to its end and the newest waits behind it in place of any that
// waited, which never begins; here an ask is a value that one function
// serves. Between asks, while none waits, the thread may do work ahead of
// its own, a step at a time after a pause, each step giving way as soon as
// anything is asked.
//
// Beside the asks, a change for the kept thread to make (`post`, the newest
// winning too, numbered so that the poster can tell it was made: `ran`):
// the owner makes it where it fits between its own steps (`run_posted`, on
// the kept thread), and the thread makes one that came alone.
//
// What the owner keeps of the asks' outcomes (a finished result, what was
// lost) may live under the hand-over lock (`hold`), so that what it reads
// of the slot and of its own state agrees. The window never waits here: an
// ask, a post and a stop take that lock for a moment; the thread is joined
// as the worker goes, checked as every join is.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/src/cancel.h"
#include "base/src/condition.h"
#include "base/src/error.h"
#include "base/src/latest_slot.h"
#include "base/src/owned_thread.h"

namespace palvoro {

template <class Ask>
class KeptLatestJob {
 public:
  // What the kept thread does, each called there without the lock held.
  struct Steps {
    // Serves one ask, numbered as `ask` numbered it.
    std::function<void(const Ask& ask, std::uint64_t number)> run;
    // Before each wait while nothing is asked: how long until the next step
    // of the work ahead (none: no step; the thread sleeps until asked).
    std::function<std::optional<std::chrono::milliseconds>()> pause;
    // One step of the work ahead, begun once its pause went by with nothing
    // asked. `give_way` is set as soon as an ask, a change or the stop comes
    // (or the owner calls `give_way`): the step ends at its next chance.
    std::function<void(const CancelFlag& give_way)> step;
    // Makes a posted change that came alone, holding what changes need, by
    // `run_posted` (none: `run_posted` as it is).
    std::function<void()> change;
  };

 private:
  struct Core {
    explicit Core(Steps s) : steps(std::move(s)) {}
    const Steps steps;
    std::mutex mutex;
    Condition wake{"the newest ask of a kept thread"};
    CancelFlag stop;
    LatestSlot<Ask> asks;
    LatestSlot<std::function<void()>> posted;
    std::uint64_t ran = 0;  // the newest change made
    // The step of the work ahead under way gives way once this is set.
    CancelFlag give_way;
    // The ask being served (written by the kept thread under the lock,
    // unchanged while served).
    std::optional<Ask> under_way;
    std::chrono::steady_clock::time_point under_way_since{};
    // The ask under way handed over what it made; the rest of its step (a
    // wake of the owner) may still run.
    bool handed_over = false;
  };

 public:
  // The hand-over lock, held for a short section: what waits and what is
  // under way, read together with the owner's own state it guards.
  class Held {
   public:
    // The ask waiting its turn (null: none) and its number.
    const Ask* waiting() const { return core_->asks.peek(); }
    std::uint64_t waiting_number() const { return core_->asks.number(); }
    // The ask waiting is answered by what was just served: it never begins.
    void answered_waiting() { core_->asks.clear(); }
    // The ask being served (null: none), and for how long.
    const Ask* under_way() const { return core_->under_way ? &*core_->under_way : nullptr; }
    // The ask under way has not handed over what it made yet: the owner
    // still waits for it, though its step may run on a moment after.
    bool serving() const { return core_->under_way && !core_->handed_over; }
    // Said by the ask's step under the lock once what it made is the
    // owner's: `serving` is false from here.
    void handed_over() { core_->handed_over = true; }
    std::chrono::steady_clock::duration under_way_for() const {
      return core_->under_way ? std::chrono::steady_clock::now() - core_->under_way_since
                              : std::chrono::steady_clock::duration::zero();
    }
    // A posted change waits to be made.
    bool posted() const { return core_->posted.waiting(); }

   private:
    friend class KeptLatestJob;
    explicit Held(Core& core) : core_(&core), lock_(core.mutex) {}
    Core* core_;
    std::unique_lock<std::mutex> lock_;
  };

  // Not started yet: what is asked waits for the thread `start` starts.
  KeptLatestJob() : core_(std::make_shared<Core>(Steps{})) {}
  // Starts the kept thread, called `name`, doing `steps`; once, before
  // anything is asked. The worker stays where it was started (its steps
  // may reach it from the thread).
  Status start(std::string name, Steps steps) {
    core_ = std::make_shared<Core>(std::move(steps));
    const std::shared_ptr<Core> core = core_;
    PV_TRY_ASSIGN(thread_, OwnedThread::spawn_with(
                               core->stop, std::move(name), [core](const CancelFlag&) { serve(*core); },
                               [core] { stopped(*core); }));
    return ok();
  }
  ~KeptLatestJob() { end(); }
  KeptLatestJob(const KeptLatestJob&) = delete;
  KeptLatestJob& operator=(const KeptLatestJob&) = delete;

  // Hands over `ask` in place of the one waiting, if any, which is first
  // handed to `replaced(const Ask& replaced, const Held&)` under the lock (to
  // count what never began); a step of the work ahead gives way. Its number.
  template <class Replaced>
  std::uint64_t ask(Ask ask, Replaced&& replaced) {
    std::uint64_t number = 0;
    {
      const Held held(*core_);
      number = core_->asks.put(std::move(ask), [&](const Ask& old) { replaced(old, held); });
      core_->give_way.cancel();
    }
    core_->wake.notify_all();
    return number;
  }

  // Posts `change` for the kept thread in place of one posted that was not
  // made; a step of the work ahead gives way. Its number, for `ran`.
  std::uint64_t post(std::function<void()> change) {
    std::uint64_t number = 0;
    {
      const Held held(*core_);
      number = core_->posted.put(std::move(change));
      core_->give_way.cancel();
    }
    core_->wake.notify_all();
    return number;
  }
  // The change numbered `n` was made (or one posted after it, which
  // replaced it).
  bool ran(std::uint64_t n) const {
    const Held held(*core_);
    return core_->ran >= n;
  }
  // On the kept thread: makes the change posted, if any.
  void run_posted() { run_posted(*core_); }

  // On the kept thread, while an ask is served: waits up to `quiet` for a
  // newer ask or the stop, checked; true when the time went by with
  // neither, so that the ask served is still the newest (edits in quick
  // succession: the work waits for the last of them). A change posted
  // meanwhile waits for the ask.
  bool quiet_for(std::chrono::milliseconds quiet) const {
    std::unique_lock lock(core_->mutex);
    return !core_->wake.wait_for(lock, quiet, [&] { return core_->stop.is_cancelled() || core_->asks.waiting(); });
  }
  // The worker was told to stop: the ask or step under way ends at its
  // next chance.
  bool stopping() const { return core_->stop.is_cancelled(); }

  // The step of the work ahead under way gives way (the owner's side wants
  // what it holds).
  void give_way() {
    const Held held(*core_);
    core_->give_way.cancel();
  }

  Held hold() const { return Held(*core_); }

  // Tells the thread to stop: it ends after the ask or step under way,
  // which sees the stop as it looks (never waits).
  void ask_to_stop() { thread_.ask_to_stop(); }
  // Tells it to stop and waits for it to end (checked); no more is served.
  void end() { thread_.end(); }

 private:
  // The owner's side told the thread to stop: the step under way gives way
  // and the thread's wait ends (under the lock, so that no wake is lost
  // between its look at the flag and its wait).
  static void stopped(Core& core) {
    {
      const Held held(core);
      core.give_way.cancel();
    }
    core.wake.notify_all();
  }

  static void run_posted(Core& core) {
    std::function<void()> change;
    std::uint64_t number = 0;
    {
      const Held held(core);
      number = core.posted.number();
      std::optional<std::function<void()>> taken = core.posted.take();
      if (!taken || !*taken) return;
      change = std::move(*taken);
    }
    change();
    change = nullptr;  // what it held goes before the change counts as made
    const Held held(core);
    if (number > core.ran) core.ran = number;
  }

  // The kept thread: the newest ask in turn, a posted change that came
  // alone, and between them the work ahead, until told to stop.
  static void serve(Core& core) {
    for (;;) {
      const std::optional<std::chrono::milliseconds> pause = core.steps.pause ? core.steps.pause() : std::nullopt;
      std::unique_lock lock(core.mutex);
      const auto asked = [&] { return core.stop.is_cancelled() || core.asks.waiting() || core.posted.waiting(); };
      if (!asked()) {
        if (!pause) {
          core.wake.wait(lock, asked);
        } else if (!core.wake.wait_for(lock, *pause, asked)) {
          // The pause went by with nothing asked.
          const CancelFlag give_way;
          core.give_way = give_way;
          lock.unlock();
          if (core.steps.step) core.steps.step(give_way);
          continue;
        }
      }
      if (core.stop.is_cancelled()) return;
      if (!core.asks.waiting()) {
        lock.unlock();
        if (core.steps.change) {
          core.steps.change();
        } else {
          run_posted(core);
        }
        continue;
      }
      const std::uint64_t number = core.asks.number();
      core.under_way = core.asks.take();
      core.under_way_since = std::chrono::steady_clock::now();
      core.handed_over = false;
      lock.unlock();
      if (core.steps.run) core.steps.run(*core.under_way, number);
      lock.lock();
      core.under_way.reset();
    }
  }

  std::shared_ptr<Core> core_;
  OwnedThread thread_;
};

}  // namespace palvoro
