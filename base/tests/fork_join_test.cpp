#include "base/src/fork_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "base/src/condition.h"
#include "base/src/cores.h"
#include "base/src/owned_thread.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

// Every index runs exactly once, whatever the split, on no more threads
// than asked for, than there are indices or than the process may use.
TEST(ForkJoin, RunsEveryIndexOnceOnAtMostTheThreadsAllowed) {
  struct Case {
    std::string name;
    std::size_t count, most;
  };
  const std::vector<Case> cases = {
      {"nothing to do", 0, 4}, {"one index", 1, 4}, {"the caller alone", 7, 1},
      {"more indices than threads", 100, 3}, {"more threads asked than indices", 5, 64},
  };
  test::for_each_case(cases, [](const Case& c) {
    std::vector<std::atomic<int>> runs(c.count);
    std::mutex mutex;
    std::set<std::string> threads;
    fork_join("test-fork", c.count, c.most, [&](std::size_t i) {
      runs[i].fetch_add(1);
      std::lock_guard lock(mutex);
      threads.insert(thread_name());
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << "index " << i;
    EXPECT_LE(threads.size(), std::min({c.count, c.most, std::size_t(usable_cores())}));
    for (const std::string& name : threads) {
      EXPECT_TRUE(name == thread_name() || name.rfind("test-fork-", 0) == 0) << name;
    }
    if (c.most == 1) {
      EXPECT_EQ(threads, std::set<std::string>{thread_name()});
    }
  });
}

// Its owner's end stops a job inside its own long wait at once: the stop is
// set, then the wake is taken under the job's lock, so no wake is lost
// between the job's look at its flag and its wait.
TEST(OwnedThread, EndStopsTheJobInsideItsOwnWaitAndJoinsIt) {
  std::mutex mutex;
  Condition changed{"the test job's stop"};
  bool waiting = false;
  std::atomic<bool> ended{false};
  auto started = OwnedThread::spawn(
      "owned-test",
      [&](const CancelFlag& stop) {
        std::unique_lock lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::hours(1), [&] { return stop.is_cancelled(); });
        ended = true;
      },
      [&] {
        std::lock_guard lock(mutex);
        changed.notify_all();
      });
  PV_ASSERT_OK(started);
  OwnedThread owned = std::move(*started);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting; });
  }
  EXPECT_FALSE(ended.load());
  owned.end();
  EXPECT_TRUE(ended.load());
  owned.end();  // a second end does nothing
}

// Replacing an owned thread ends the one it held first.
TEST(OwnedThread, ReplacingItEndsTheThreadItHeld) {
  auto first_ended = std::make_shared<std::atomic<bool>>(false);
  auto first = OwnedThread::spawn("owned-first", [first_ended](const CancelFlag& stop) {
    while (!stop.is_cancelled()) std::this_thread::yield();
    *first_ended = true;
  });
  PV_ASSERT_OK(first);
  OwnedThread owned = std::move(*first);
  auto second = OwnedThread::spawn("owned-second", [](const CancelFlag&) {});
  PV_ASSERT_OK(second);
  owned = std::move(*second);
  EXPECT_TRUE(first_ended->load());
}

// Threads sharing one stop flag are all told by one ask, none waited for;
// a finish waits for a job that ends on its own without stopping it; a job
// let end goes to the retiring thread and the owner does not wait for it.
TEST(OwnedThread, ASharedFlagStopsEveryThreadAndTheOwnerWaitsOnlyWhenItSaysSo) {
  std::mutex mutex;
  Condition changed{"the test jobs' steps"};
  int stopped = 0;
  bool release = false, let_go_ended = false;
  const CancelFlag shared;
  auto watch = [&](const CancelFlag& stop) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stop.is_cancelled(); });
    ++stopped;
    changed.notify_all();
  };
  auto wake = [&] {
    std::lock_guard lock(mutex);
    changed.notify_all();
  };
  auto a = OwnedThread::spawn_with(shared, "owned-a", watch, wake);
  auto b = OwnedThread::spawn_with(shared, "owned-b", watch, wake);
  PV_ASSERT_OK(a);
  PV_ASSERT_OK(b);
  a->ask_to_stop();
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopped == 2; });
  }
  EXPECT_TRUE(shared.is_cancelled());
  a->end();
  b->end();

  auto own_end = OwnedThread::spawn("owned-finish", [&](const CancelFlag& stop) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    EXPECT_FALSE(stop.is_cancelled());
  });
  PV_ASSERT_OK(own_end);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  own_end->finish();

  bool may_end = false;
  auto let_go = OwnedThread::spawn("owned-let-go", [&](const CancelFlag&) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return may_end; });
    let_go_ended = true;
    changed.notify_all();
  });
  PV_ASSERT_OK(let_go);
  let_go->let_end();  // returns while the job still waits
  std::unique_lock lock(mutex);
  EXPECT_FALSE(let_go_ended);
  may_end = true;
  changed.notify_all();
  changed.wait(lock, [&] { return let_go_ended; });
}

}  // namespace
}  // namespace palvoro
