#include "base/src/kept_latest_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

using namespace std::chrono_literals;
using Job = KeptLatestJob<int>;

// What a kept thread did, told from it, in order.
struct KeptTrace {
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<int> ran;  // the asks served
  std::vector<std::uint64_t> numbers;  // their numbers
  std::vector<std::thread::id> threads;  // where each hook ran

  void note(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    threads.push_back(std::this_thread::get_id());
  }
  void served(int ask, std::uint64_t number) {
    std::lock_guard lock(mutex);
    events.push_back("run " + std::to_string(ask));
    ran.push_back(ask);
    numbers.push_back(number);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> events_now() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<int> ran_now() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

// Ask 1 is held until `gate` opens, and says when it is under way; every
// ask is traced, and ends by opening its own gate in `done` (asks 1 to 9).
struct HeldAsks {
  std::shared_ptr<KeptTrace> trace = std::make_shared<KeptTrace>();
  test::Gate gate, entered;
  std::vector<std::unique_ptr<test::Gate>> done;
  HeldAsks() {
    for (int i = 0; i < 10; ++i) done.push_back(std::make_unique<test::Gate>());
  }
  // Run as the kept thread serves `ask`; `then` runs at its end, before
  // the ask counts as done.
  void serve(int ask, std::uint64_t number, const std::function<void(int)>& then = {}) {
    if (ask == 1) {
      entered.release();
      (void)gate.wait();
    }
    trace->served(ask, number);
    if (then) then(ask);
    done[std::size_t(ask)]->release();
  }
};

// An ask handed over while another is served waits its turn; a newer one
// takes its place, and the one replaced never runs, handed to the replaced
// hook instead, under the lock, with the one served still under way. An
// ask that the one served answers (taken out as it ends) never runs either.
TEST(KeptLatestJob, AnAskReplacedBeforeItBeginsNeverRunsAndIsCounted) {
  HeldAsks held;
  test::Gate entered_4, gate_4;
  Job job;
  Job::Steps steps;
  steps.run = [&](const int& ask, std::uint64_t number) {
    if (ask == 4) {
      entered_4.release();
      (void)gate_4.wait();
    }
    held.serve(ask, number, [&](int served) {
      // Ask 5 is the same as ask 4's answer: answered, it never runs.
      if (served != 4) return;
      Job::Held hand_over = job.hold();
      if (hand_over.waiting() && *hand_over.waiting() == 5) hand_over.answered_waiting();
    });
  };
  ASSERT_TRUE(job.start("kept-replaced", std::move(steps)));

  std::vector<int> replaced;
  std::vector<int> under_way_then;
  const auto count = [&](const int& old, const Job::Held& hand_over) {
    replaced.push_back(old);
    under_way_then.push_back(hand_over.under_way() ? *hand_over.under_way() : 0);
  };
  EXPECT_EQ(job.ask(1, count), 1u);
  ASSERT_TRUE(held.entered.wait());
  EXPECT_EQ(job.ask(2, count), 2u);
  EXPECT_EQ(job.ask(3, count), 3u);
  EXPECT_EQ(job.ask(4, count), 4u);
  {
    const Job::Held hand_over = job.hold();
    ASSERT_NE(hand_over.waiting(), nullptr);
    EXPECT_EQ(*hand_over.waiting(), 4);
    EXPECT_EQ(hand_over.waiting_number(), 4u);
    ASSERT_NE(hand_over.under_way(), nullptr);
    EXPECT_EQ(*hand_over.under_way(), 1);
  }
  EXPECT_EQ(replaced, (std::vector<int>{2, 3}));
  EXPECT_EQ(under_way_then, (std::vector<int>{1, 1}));

  // Ask 5 comes while 4 is served, and 4's end answers it.
  held.gate.release();
  ASSERT_TRUE(entered_4.wait());
  EXPECT_EQ(job.ask(5, count), 5u);
  gate_4.release();
  ASSERT_TRUE(held.done[4]->wait());
  ASSERT_TRUE(test::eventually([&] { return !job.hold().under_way(); }, 1min));
  EXPECT_FALSE(job.hold().waiting());

  // One more, to see that nothing else was served before it.
  EXPECT_EQ(job.ask(6, count), 6u);
  ASSERT_TRUE(held.done[6]->wait());
  EXPECT_EQ(held.trace->ran_now(), (std::vector<int>{1, 4, 6}));
  std::lock_guard lock(held.trace->mutex);
  EXPECT_EQ(held.trace->numbers, (std::vector<std::uint64_t>{1, 4, 6}));
  EXPECT_EQ(replaced, (std::vector<int>{2, 3}));
}

// Every ask, every step of the work ahead and every change that came alone
// runs on the one kept thread, never on the side that asks.
TEST(KeptLatestJob, EveryAskStepAndChangeRunsOnTheOneKeptThread) {
  HeldAsks held;
  test::Gate stepped, changed;
  int steps_left = 2;  // on the kept thread only
  Job job;
  Job::Steps steps;
  steps.run = [&](const int& ask, std::uint64_t number) { held.serve(ask, number); };
  steps.pause = [&]() -> std::optional<std::chrono::milliseconds> {
    if (steps_left == 0) return std::nullopt;
    return 1ms;
  };
  steps.step = [&](const CancelFlag&) {
    held.trace->note("step");
    if (--steps_left == 0) stepped.release();
  };
  steps.change = [&] {
    held.trace->note("change");
    job.run_posted();
  };
  ASSERT_TRUE(job.start("kept-one-thread", std::move(steps)));
  ASSERT_TRUE(stepped.wait());
  for (int ask = 2; ask <= 4; ++ask) {
    (void)job.ask(ask, [](const int&, const Job::Held&) {});
    ASSERT_TRUE(held.done[std::size_t(ask)]->wait());
  }
  const std::uint64_t posted = job.post([&] { changed.release(); });
  ASSERT_TRUE(changed.wait());
  ASSERT_TRUE(test::eventually([&] { return job.ran(posted); }, 1min));
  job.end();

  std::lock_guard lock(held.trace->mutex);
  EXPECT_EQ(held.trace->events, (std::vector<std::string>{"step", "step", "run 2", "run 3", "run 4", "change"}));
  ASSERT_EQ(held.trace->threads.size(), 6u);
  for (const std::thread::id& id : held.trace->threads) {
    EXPECT_EQ(id, held.trace->threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

// An ask counts as served until its step hands over what it made, not until
// the step's end: the owner's wait for it is over while the step still runs
// on (a wake of the owner that itself waits for the owner's next turn).
TEST(KeptLatestJob, AnAskThatHandedOverIsNoLongerServedThoughItsStepRunsOn) {
  test::Gate before, handed, tail;
  Job job;
  Job::Steps steps;
  steps.run = [&](const int&, std::uint64_t) {
    before.release();
    (void)handed.wait();
    job.hold().handed_over();
    (void)tail.wait();
  };
  ASSERT_TRUE(job.start("kept-handing-over", std::move(steps)));
  (void)job.ask(1, [](const int&, const Job::Held&) {});
  ASSERT_TRUE(before.wait());
  EXPECT_TRUE(job.hold().serving());
  handed.release();
  EXPECT_TRUE(test::eventually([&] { return !job.hold().serving(); }, 1min));
  EXPECT_NE(job.hold().under_way(), nullptr);  // its step still runs
  tail.release();
  EXPECT_TRUE(test::eventually([&] { return job.hold().under_way() == nullptr; }, 1min));
  job.end();
}

// A change posted while the thread is busy waits; a newer one replaces it,
// the older never made, and `ran` says yes for both once the newer was
// made: by the owner between its own steps (here at the end of an ask), or
// by the thread once it came alone (through the owner's change hook).
TEST(KeptLatestJob, ANewerChangeReplacesOneNotMadeAndIsMadeWhereItFits) {
  struct Case {
    const char* name;
    bool made_by_the_ask;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"made at the end of the ask served", true, {"run 1", "made b"}},
      {"made once it came alone", false, {"run 1", "change", "made b"}},
  };
  test::for_each_case(cases, [](const Case& c) {
    HeldAsks held;
    Job job;
    Job::Steps steps;
    steps.run = [&](const int& ask, std::uint64_t number) {
      held.serve(ask, number, [&](int) {
        if (c.made_by_the_ask) job.run_posted();
      });
    };
    steps.change = [&] {
      held.trace->note("change");
      job.run_posted();
    };
    ASSERT_TRUE(job.start("kept-changes", std::move(steps)));
    (void)job.ask(1, [](const int&, const Job::Held&) {});
    ASSERT_TRUE(held.entered.wait());
    test::Gate made;
    const std::uint64_t a = job.post([&] { held.trace->note("made a"); });
    const std::uint64_t b = job.post([&] {
      held.trace->note("made b");
      made.release();
    });
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(job.hold().posted());
    EXPECT_FALSE(job.ran(a));
    held.gate.release();
    ASSERT_TRUE(made.wait());
    ASSERT_TRUE(test::eventually([&] { return job.ran(b); }, 1min));
    EXPECT_TRUE(job.ran(a));
    EXPECT_FALSE(job.hold().posted());
    job.end();
    EXPECT_EQ(held.trace->events_now(), c.events);
  });
}

// The work ahead runs a step at a time while no ask waits, and each step
// gives way as soon as anything is wanted of the thread: an ask (served
// next), a change (made next), the owner's call, or the stop (the thread
// ends with it, the pause or wait it was in cut short).
TEST(KeptLatestJob, TheWorkAheadRunsOnlyWhileNothingWaitsAndGivesWayWhenAnythingComes) {
  enum class By { Ask, Change, Owner, Stop };
  struct Case {
    const char* name;
    By by;
    std::vector<std::string> events;  // from the first step on
  };
  const Case cases[] = {
      {"an ask", By::Ask, {"step", "gave way", "run 7"}},
      {"a change", By::Change, {"step", "gave way", "made"}},
      {"the owner", By::Owner, {"step", "gave way", "step"}},
      {"the stop", By::Stop, {"step", "gave way"}},
  };
  test::for_each_case(cases, [](const Case& c) {
    HeldAsks held;
    test::Gate stepping, next;
    Job job;
    int steps_taken = 0;  // on the kept thread only
    bool seen_waiting = false;
    Job::Steps steps;
    steps.run = [&](const int& ask, std::uint64_t number) { held.serve(ask, number); };
    // Pauses long enough that only a wake ends them, once the step
    // has given way (a step begun again says so at once).
    steps.pause = [&]() -> std::optional<std::chrono::milliseconds> {
      if (steps_taken == 0) return 1ms;
      if (steps_taken == 1) return c.by == By::Owner ? 1ms : 10min;
      return std::nullopt;
    };
    steps.step = [&](const CancelFlag& give_way) {
      {
        // Begun only while nothing waits, or told at once to give way.
        const Job::Held hand_over = job.hold();
        if ((hand_over.waiting() || hand_over.posted() || hand_over.under_way()) && !give_way.is_cancelled())
          seen_waiting = true;
      }
      held.trace->note("step");
      if (++steps_taken == 1) {
        stepping.release();
        held.trace->note(test::eventually([&] { return give_way.is_cancelled(); }, 1min) ? "gave way"
                                                                                          : "held on");
      } else {
        next.release();
      }
    };
    ASSERT_TRUE(job.start("kept-ahead", std::move(steps)));
    ASSERT_TRUE(stepping.wait());
    test::Gate made;
    switch (c.by) {
      case By::Ask:
        (void)job.ask(7, [](const int&, const Job::Held&) {});
        ASSERT_TRUE(held.done[7]->wait());
        break;
      case By::Change:
        (void)job.post([&] {
          held.trace->note("made");
          made.release();
        });
        ASSERT_TRUE(made.wait());
        break;
      case By::Owner:
        job.give_way();
        ASSERT_TRUE(next.wait());
        break;
      case By::Stop:
        break;
    }
    // The pause after the step is ten minutes: the end comes by its wake.
    job.end();
    EXPECT_FALSE(seen_waiting);
    EXPECT_EQ(held.trace->events_now(), c.events);
  });
}


// An ask served may wait for a quieter moment: the wait ends true when the
// time goes by with nothing asked, and false at once when a newer ask comes
// (served next) or the worker is told to stop (the thread ends with it,
// however long the quiet asked for).
TEST(KeptLatestJob, AQuietWaitEndsAtANewerAskOrTheStop) {
  enum class By { Time, Ask, Stop };
  struct Case {
    const char* name;
    By by;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"the time went by", By::Time, {"quiet 1", "run 1"}},
      {"a newer ask", By::Ask, {"overtaken 1", "quiet 2", "run 2"}},
      {"the stop", By::Stop, {"stopped 1"}},
  };
  test::for_each_case(cases, [](const Case& c) {
    HeldAsks held;
    test::Gate waiting;
    Job job;
    Job::Steps steps;
    steps.run = [&](const int& ask, std::uint64_t number) {
      const std::chrono::milliseconds quiet = (c.by == By::Time || ask > 1) ? 1ms : 10min;
      waiting.release();
      if (!job.quiet_for(quiet)) {
        held.trace->note((job.stopping() ? "stopped " : "overtaken ") + std::to_string(ask));
        return;
      }
      held.trace->note("quiet " + std::to_string(ask));
      held.serve(ask, number);
    };
    ASSERT_TRUE(job.start("kept-quiet", std::move(steps)));
    held.gate.release();  // ask 1 is not held here
    (void)job.ask(1, [](const int&, const Job::Held&) {});
    switch (c.by) {
      case By::Time:
        ASSERT_TRUE(held.done[1]->wait());
        break;
      case By::Ask:
        ASSERT_TRUE(waiting.wait());
        (void)job.ask(2, [](const int&, const Job::Held&) {});
        ASSERT_TRUE(held.done[2]->wait());
        break;
      case By::Stop:
        ASSERT_TRUE(waiting.wait());
        break;
    }
    EXPECT_FALSE(job.stopping());
    job.end();
    EXPECT_EQ(held.trace->events_now(), c.events);
  });
}

}  // namespace
}  // namespace palvoro
