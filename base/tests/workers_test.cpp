#include "base/src/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

TEST(Workers, OwnTheirThreadsUntilTheyEnd) {
  test::Gate gate;
  std::atomic<int> finished{0};
  std::vector<std::string> names(2);
  {
    Workers set;
    for (int i = 0; i < 2; ++i) {
      PV_ASSERT_OK(set.spawn("job-" + std::to_string(i), [&, i] {
        names[static_cast<std::size_t>(i)] = thread_name();
        gate.wait();
        finished.fetch_add(1);
      }));
    }
    EXPECT_EQ(set.running(), 2u) << "jobs at the gate are still running";
    gate.release();
    // Going out of scope joins what is left: nothing may outlive the set.
  }
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"job-0", "job-1"}));

  Workers set;
  PV_ASSERT_OK(set.spawn("quick", [] {}));
  set.join_all();
  EXPECT_EQ(set.running(), 0u);

  auto empty = set.spawn("nothing", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind(), ErrorKind::InvalidInput);
}

// The end of a program waits for its jobs only up to a bound: a job held in
// a step is left running, one that ended is joined.
TEST(Workers, FinishByWaitsOnlyUntilItsDeadline) {
  using Clock = std::chrono::steady_clock;
  test::Gate gate;
  Workers set;
  PV_ASSERT_OK(set.spawn("quick", [] {}));
  PV_ASSERT_OK(set.spawn("held", [&] { gate.wait(); }));
  const auto asked = Clock::now();
  EXPECT_FALSE(set.finish_by(asked + std::chrono::milliseconds(50)));
  EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(50));
  EXPECT_EQ(set.running(), 1u) << "the quick job is joined, the held one left";
  gate.release();
  EXPECT_TRUE(set.finish_by(Clock::now() + std::chrono::minutes(1)));
  EXPECT_EQ(set.running(), 0u);
  EXPECT_TRUE(set.finish_by(Clock::now())) << "with nothing running it does not wait";
}

// An owner woken by each job's end joins it there and then (the wake comes
// once the job counts as done): no thread stays held for want of a later
// wake.
TEST(Workers, AJobsEndWakesItsOwnerWhoJoinsIt) {
  test::Gate ended;
  Workers set([&] { ended.release(); });
  PV_ASSERT_OK(set.spawn("quick", [] {}));
  ended.wait();
  EXPECT_TRUE(set.finish_by(std::chrono::steady_clock::now())) << "the job that woke its owner is not done";
  EXPECT_EQ(set.held(), 0u) << "the ended job was not joined";
}

TEST(Workers, TheProcessSetRunsJobs) {
  // Shared: the job may still be inside `release` when the test goes on.
  auto done = std::make_shared<test::Gate>();
  auto name = std::make_shared<std::string>();
  ASSERT_TRUE(workers::start("settings-check", [done, name] {
    *name = thread_name();
    done->release();
  }));
  done->wait();
  EXPECT_EQ(*name, "settings-check");
  EXPECT_FALSE(workers::start("nothing", {}));
}

}  // namespace
}  // namespace palvoro
