#include "base/src/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/src/retire.h"
#include "base/src/thread.h"
#include "base/src/waits.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

// What the jobs of a case saw, under one lock.
struct Seen {
  std::mutex mutex;
  std::vector<int> ran;
  std::set<std::string> threads;

  void add(int job) {
    std::lock_guard lock(mutex);
    ran.push_back(job);
    threads.insert(thread_name());
  }
  std::vector<int> jobs() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

// Jobs held at a gate start one thread each up to the most, never more;
// `finish` runs every job still queued, in order, before it joins them.
TEST(Pool, StartsThreadsAsJobsNeedThemUpToTheMostAndFinishRunsEveryQueuedJob) {
  test::Gate gate;
  Seen seen;
  std::atomic<int> begun{0};
  Pool pool(PoolShape{"pool-test", 2});
  for (int i = 0; i < 5; ++i) {
    PV_ASSERT_OK(pool.post([&, i] {
      begun.fetch_add(1);
      gate.wait();
      seen.add(i);
    }));
  }
  // Both threads hold a job; the rest wait in the queue.
  while (begun.load() < 2) std::this_thread::yield();
  gate.release();
  pool.finish();
  EXPECT_EQ(seen.jobs().size(), 5u);
  EXPECT_EQ(seen.threads, (std::set<std::string>{"pool-test-1", "pool-test-2"})) << "five jobs, two threads";
  EXPECT_FALSE(pool.post([] {})) << "an ended pool takes no job";

  // One thread takes the jobs in the order they came; a pool named without
  // a number names its thread so.
  Seen order;
  Pool one(PoolShape{"single", 1, WhenIdle::Waits, std::nullopt});
  for (int i = 0; i < 4; ++i) PV_ASSERT_OK(one.post([&, i] { order.add(i); }));
  one.finish();
  EXPECT_EQ(order.jobs(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(order.threads, (std::set<std::string>{"single"}));
}

// `stop` (and the pool's end) drops the jobs still queued, tells the ones
// under way through the flag and the wake, and joins them.
TEST(Pool, StopDropsQueuedJobsAndReachesBusyOnes) {
  auto gate = std::make_shared<test::Gate>();
  std::atomic<int> woken{0};
  Seen seen;
  std::atomic<int> dropped{0};
  {
    CancelFlag stop;
    Pool pool(PoolShape{"stopped", 1}, stop, [&] {
      woken.fetch_add(1);
      gate->release();
    });
    test::Gate began;
    PV_ASSERT_OK(pool.post([&, stop] {
      began.release();
      gate->wait_or(stop);
      seen.add(stop.is_cancelled() ? 1 : 0);
    }));
    for (int i = 0; i < 3; ++i) {
      auto counted = std::shared_ptr<int>(new int(i), [&](int* p) {
        dropped.fetch_add(1);
        delete p;
      });
      PV_ASSERT_OK(pool.post([&, counted] { seen.add(*counted + 10); }));
    }
    ASSERT_TRUE(began.wait());
    // The pool goes with one job busy and three queued.
  }
  EXPECT_EQ(seen.jobs(), (std::vector<int>{1})) << "the busy job saw the stop; the queued never ran";
  EXPECT_EQ(dropped.load(), 3);
  EXPECT_EQ(woken.load(), 1);
}

// A pool whose threads end when idle starts another for a later job; the
// one that ended is joined behind, by the retiring thread.
TEST(Pool, IdleThreadsThatEndAreJoinedBehind) {
  // The retiring thread is held first, so that the ended thread's hand-over
  // shows in what waits there.
  auto held = std::make_shared<test::Gate>();
  Retirer& retirer = retire::process();
  retirer.drain();
  retirer.hand_over([held] { (void)held->wait(); });
  Seen seen;
  Pool pool(PoolShape{"bursts", 3, WhenIdle::Ends});
  PV_ASSERT_OK(pool.post([&] { seen.add(0); }));
  while (retirer.pending() < 2) std::this_thread::yield();
  PV_ASSERT_OK(pool.post([&] { seen.add(1); }));
  pool.finish();
  held->release();
  retirer.drain();
  EXPECT_EQ(seen.jobs(), (std::vector<int>{0, 1}));
  EXPECT_EQ(seen.threads, (std::set<std::string>{"bursts-1"})) << "numbered among the threads running";
}

// A side that makes work faster than the pool takes it waits for room.
TEST(Pool, WaitForRoomHoldsBackUntilTheQueueShrinks) {
  test::Gate gate;
  Seen seen;
  Pool pool(PoolShape{"room", 1});
  PV_ASSERT_OK(pool.post([&] { gate.wait(); }));
  PV_ASSERT_OK(pool.post([&] { seen.add(1); }));
  // Had it not waited, it would pass while the first job is still held.
  auto producer = Thread::spawn("producer", [&] {
    pool.wait_for_room(1);
    seen.add(gate.is_open() ? 2 : -2);
  });
  ASSERT_TRUE(producer);
  gate.release();
  producer->join();
  pool.finish();
  auto jobs = seen.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), 1), 1);
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), 2), 1);
}

// The window never waits for a pool: `let_end` hands a busy thread to the
// retiring thread, whereas a `stop` there is a checked wait.
TEST(Pool, LetEndOnTheWindowThreadHandsBusyThreadsOverWithoutWaiting) {
  auto gate = std::make_shared<test::Gate>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto window = Thread::spawn("window", [&] {
    waits::mark_window_thread();
    Pool pool(PoolShape{"behind", 1});
    auto began = std::make_shared<test::Gate>();
    PV_ASSERT_OK(pool.post([gate, began, ended] {
      began->release();
      gate->wait();
      ended->store(true);
    }));
    ASSERT_TRUE(began->wait());
    pool.let_end();
  });
  ASSERT_TRUE(window);
  window->join();
  EXPECT_FALSE(ended->load()) << "the window waited for the job";
  gate->release();
  retire::process().drain();
  EXPECT_TRUE(ended->load());
}

TEST(PoolDeathTest, StopOnTheWindowThreadWithABusyJobIsACheckedWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
        waits::mark_window_thread();
        auto gate = std::make_shared<test::Gate>();
        auto began = std::make_shared<test::Gate>();
        Pool pool(PoolShape{"held", 1});
        (void)pool.post([gate, began] {
          began->release();
          (void)gate->wait(std::chrono::seconds(20));
        });
        (void)began->wait();
        pool.stop();
      },
      "joining thread \"held-1\"");
}

}  // namespace
}  // namespace palvoro
