#include "base/src/latest_job.h"

#include <gtest/gtest.h>

#include <algorithm>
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

using LatestClock = std::chrono::steady_clock;

// What the jobs of a case did, told from their threads.
struct LatestTrace {
  std::mutex mutex;
  std::vector<int> ran;       // in the order the jobs returned
  std::vector<int> stopped;   // jobs that found their flag set
  int at_once = 0;
  int most_at_once = 0;

  void begin() {
    std::lock_guard lock(mutex);
    most_at_once = std::max(most_at_once, ++at_once);
  }
  void end(int n, const CancelFlag& stop) {
    std::lock_guard lock(mutex);
    --at_once;
    ran.push_back(n);
    if (stop.is_cancelled()) stopped.push_back(n);
  }
  std::vector<int> ran_now() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

// The first job is held until `gate` opens (or, in the stop form, until it
// is told to stop), and says when it is under way.
struct HeldLatest {
  std::shared_ptr<LatestTrace> trace = std::make_shared<LatestTrace>();
  std::shared_ptr<test::Gate> gate = std::make_shared<test::Gate>();
  std::shared_ptr<test::Gate> entered = std::make_shared<test::Gate>();

  // A job numbered `n`: the first one holds.
  auto job(int n) {
    return [trace = trace, gate = gate, entered = entered, n](const CancelFlag& stop) {
      trace->begin();
      if (n == 1) {
        entered->release();
        gate->wait_or(stop);
      }
      trace->end(n, stop);
      return n;
    };
  }
};

template <UnderWay kRule>
std::vector<int> take_landed(LatestJob<int, kRule>& latest) {
  std::vector<int> landed;
  while (auto got = latest.take()) landed.push_back(*got);
  return landed;
}

struct LatestOutcome {
  std::vector<int> ran;
  std::vector<int> stopped;
  int most_at_once = 0;
  std::vector<int> landed;
};

// Job 1 starts and is held; jobs 2, 3 and 4 are handed over while it runs;
// then it is let go.
template <UnderWay kRule>
LatestOutcome newer_while_one_runs() {
  HeldLatest held;
  LatestJob<int, kRule> latest;
  EXPECT_TRUE(latest.start("latest-1", AtQuit::Stop, {}, held.job(1)));
  EXPECT_TRUE(held.entered->wait());
  for (int n = 2; n <= 4; ++n) EXPECT_TRUE(latest.start("latest-" + std::to_string(n), AtQuit::Stop, {}, held.job(n)));
  EXPECT_TRUE(latest.running());
  held.gate->release();
  latest.flush();
  EXPECT_TRUE(latest.settle_by(LatestClock::now() + std::chrono::minutes(1)));
  LatestOutcome out;
  out.landed = take_landed(latest);
  EXPECT_FALSE(latest.running());
  std::lock_guard lock(held.trace->mutex);
  out.ran = held.trace->ran;
  out.stopped = held.trace->stopped;
  out.most_at_once = held.trace->most_at_once;
  return out;
}

// What becomes of the job under way and of those handed over behind it, by
// the worker's rule. Finishing first, the one under way is never stopped and
// the newest follows it alone, the ones between never running; stopping
// first, the one under way is told to stop and only the newest's answer
// lands. Either way no answer lands after a newer one.
TEST(LatestJob, ANewerJobReplacesTheOneWaitingAndTheRuleDecidesTheOneUnderWay) {
  {
    SCOPED_TRACE("finish first");
    const LatestOutcome out = newer_while_one_runs<UnderWay::Finishes>();
    EXPECT_EQ(out.ran, (std::vector<int>{1, 4}));
    EXPECT_TRUE(out.stopped.empty());
    EXPECT_EQ(out.most_at_once, 1);
    // The first's answer lands before the newest's, or not at all when the
    // newest's came first; never after it.
    ASSERT_FALSE(out.landed.empty());
    EXPECT_EQ(out.landed.back(), 4);
    EXPECT_TRUE(std::is_sorted(out.landed.begin(), out.landed.end()));
    EXPECT_TRUE(std::all_of(out.landed.begin(), out.landed.end(), [](int n) { return n == 1 || n == 4; }));
  }
  {
    SCOPED_TRACE("stop first");
    LatestOutcome out = newer_while_one_runs<UnderWay::Stops>();
    std::sort(out.ran.begin(), out.ran.end());
    EXPECT_EQ(out.ran, (std::vector<int>{1, 2, 3, 4}));
    // Each job a newer one replaced is told to stop (2 and 3 may have
    // returned before they were); the newest never is.
    EXPECT_NE(std::find(out.stopped.begin(), out.stopped.end(), 1), out.stopped.end());
    EXPECT_EQ(std::find(out.stopped.begin(), out.stopped.end(), 4), out.stopped.end());
    EXPECT_EQ(out.landed, (std::vector<int>{4}));
  }
}

// An answer that came but was not taken yet: a newer job in the stop form
// drops it, one in the finish form lands after it; `drop` lets go of every
// answer not taken in either.
TEST(LatestJob, AnAnswerNotTakenYetMeetsANewerJobAndADrop) {
  struct Case {
    const char* name;
    std::function<std::vector<int>()> run;
    std::vector<int> landed;
  };
  const auto settled = [](auto& latest) {
    latest.flush();
    EXPECT_TRUE(latest.settle_by(LatestClock::now() + std::chrono::minutes(1)));
  };
  const auto quick = [](int n) { return [n](const CancelFlag&) { return n; }; };
  const Case cases[] = {
      {"stop first, a newer job",
       [&] {
         LatestJob<int, UnderWay::Stops> latest;
         EXPECT_TRUE(latest.start("latest-a", AtQuit::Stop, {}, quick(1)));
         settled(latest);
         EXPECT_TRUE(latest.start("latest-b", AtQuit::Stop, {}, quick(2)));
         settled(latest);
         return take_landed(latest);
       },
       {2}},
      {"finish first, a newer job",
       [&] {
         LatestJob<int, UnderWay::Finishes> latest;
         EXPECT_TRUE(latest.start("latest-a", AtQuit::Stop, {}, quick(1)));
         settled(latest);
         EXPECT_TRUE(latest.start("latest-b", AtQuit::Stop, {}, quick(2)));
         settled(latest);
         return take_landed(latest);
       },
       {1, 2}},
      {"stop first, a drop",
       [&] {
         LatestJob<int, UnderWay::Stops> latest;
         EXPECT_TRUE(latest.start("latest-a", AtQuit::Stop, {}, quick(1)));
         settled(latest);
         latest.drop();
         EXPECT_FALSE(latest.running());
         return take_landed(latest);
       },
       {}},
      {"finish first, a drop",
       [&] {
         LatestJob<int, UnderWay::Finishes> latest;
         EXPECT_TRUE(latest.start("latest-a", AtQuit::Stop, {}, quick(1)));
         settled(latest);
         latest.drop();
         EXPECT_FALSE(latest.running());
         return take_landed(latest);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.landed);
  }
}

// Work without an answer (a file written again as it changes): the side
// that hands it over never waits, the newest follows the one being written
// in order, a flush waits for all handed over so far, and what is left when
// the worker goes is still done, before it is gone.
TEST(LatestJob, WritesLandInOrderAndAFlushOrTheWorkersEndWaitsForThem) {
  HeldLatest held;
  std::optional<LatestJob<void, UnderWay::Finishes>> writes(std::in_place);
  const auto write = [&held](int n) {
    return [job = held.job(n)](const CancelFlag& stop) { (void)job(stop); };
  };
  ASSERT_TRUE(writes->start("latest-write", AtQuit::Finish, {}, write(1)));
  ASSERT_TRUE(held.entered->wait());
  for (int n = 2; n <= 4; ++n) ASSERT_TRUE(writes->start("latest-write", AtQuit::Finish, {}, write(n)));
  EXPECT_TRUE(held.trace->ran_now().empty()) << "a write ran while the first was held";
  EXPECT_TRUE(writes->running());
  std::thread letting_go([&] { held.gate->release(); });
  writes->flush();
  EXPECT_EQ(held.trace->ran_now(), (std::vector<int>{1, 4}));
  EXPECT_FALSE(writes->running());
  letting_go.join();

  HeldLatest again;
  const auto write_again = [&again](int n) {
    return [job = again.job(n)](const CancelFlag& stop) { (void)job(stop); };
  };
  ASSERT_TRUE(writes->start("latest-write", AtQuit::Finish, {}, write_again(1)));
  ASSERT_TRUE(again.entered->wait());
  ASSERT_TRUE(writes->start("latest-write", AtQuit::Finish, {}, write_again(5)));
  std::thread letting_go_again([&] { again.gate->release(); });
  writes.reset();
  EXPECT_EQ(again.trace->ran_now(), (std::vector<int>{1, 5})) << "what waited when the worker went was not done";
  EXPECT_EQ(again.trace->most_at_once, 1);
  letting_go_again.join();
}

// A worker that goes never waits for work that is not the person's: in the
// stop form the job under way is told to stop, in the finish form the one
// waiting never starts and the one under way ends behind it; no answer lands.
TEST(LatestJob, AWorkerThatGoesLeavesWorkThatMayStop) {
  struct Case {
    const char* name;
    std::function<void(HeldLatest&)> run;
    std::vector<int> ran;
    std::vector<int> stopped;
  };
  const Case cases[] = {
      {"stop first",
       [](HeldLatest& held) {
         LatestJob<int, UnderWay::Stops> latest;
         EXPECT_TRUE(latest.start("latest-going", AtQuit::Stop, {}, held.job(1)));
         EXPECT_TRUE(held.entered->wait());
       },
       {1},
       {1}},
      {"finish first",
       [](HeldLatest& held) {
         LatestJob<int, UnderWay::Finishes> latest;
         EXPECT_TRUE(latest.start("latest-going", AtQuit::Stop, {}, held.job(1)));
         EXPECT_TRUE(held.entered->wait());
         EXPECT_TRUE(latest.start("latest-going", AtQuit::Stop, {}, held.job(2)));
       },
       {1},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldLatest held;
    c.run(held);
    // The worker is gone and nothing let the first job go: it ends because
    // it was told to stop. Every job holds the trace, so once it is the
    // case's alone no job is left to start.
    ASSERT_TRUE(test::eventually([&] { return held.trace.use_count() == 1; }, std::chrono::minutes(1)));
    std::lock_guard lock(held.trace->mutex);
    EXPECT_EQ(held.trace->ran, c.ran);
    EXPECT_EQ(held.trace->stopped, c.stopped);
  }
}

}  // namespace
}  // namespace palvoro
