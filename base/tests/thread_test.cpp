/*
 * Checks `Thread`, the thread names and `CancelFlag` by running small jobs that write what they
 * see into the test's locals. Those locals are read after a join, explicit or by the destructor,
 * which is what makes plain strings and ints enough without a lock. Atomics are used where a value
 * is read while a job may still be running.
 */
#include <functional>
#include "base/src/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/src/cancel.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

// The buffer starts zeroed, so a failed call gives an empty name. Linux keeps at most 15 bytes and
// a terminator, well within 64.
std::string os_thread_name() {
  char buf[64] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(Thread, KeepsTheFullNameAndGivesTheOsAShortOne) {
  struct Case {
    std::string name;
    std::string os_name;
  };
  const Case cases[] = {
      {"export", "export"},
      {"preview-background", "preview-backgro"},
      // 14 ASCII bytes, then "é": cutting at 15 bytes would split it.
      {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
  };
  // Rows differ in where the cut falls: "preview-backgro" is exactly 15 bytes, while the accented
  // row stops at 14 to keep its text valid UTF-8.
  for (const auto& c : cases) {
    std::string seen_full, seen_os;
    {
      // The inner block must close before the checks below: its end joins the job that fills both
      // strings.
      auto t = Thread::spawn(c.name, [&] {
        seen_full = thread_name();
        seen_os = os_thread_name();
      });
      PV_ASSERT_OK(t);
      EXPECT_EQ(t->name(), c.name);
    }
    EXPECT_EQ(seen_full, c.name);
    EXPECT_EQ(seen_os, c.os_name);
  }
}

TEST(Thread, NamesOfThreadsWeDidNotStart) {
  EXPECT_EQ(thread_name(), "main");
  std::string seen;
  std::thread([&] { seen = thread_name(); }).join();
  EXPECT_EQ(seen, "<unnamed>");
  std::thread([&] {
    set_thread_name("camera analysis");
    seen = thread_name();
  }).join();
  EXPECT_EQ(seen, "camera analysis");
}

TEST(Thread, IsJoinedWhenDestroyedOrReplaced) {
  std::atomic<int> finished{0};
  // The sleep makes a missing join show: without one, the count would be read before the job adds
  // to it.
  auto slow = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished.fetch_add(1);
  };
  {
    auto t = Thread::spawn("slow", slow);
    ASSERT_TRUE(t);
  }
  EXPECT_EQ(finished.load(), 1);

  auto a = Thread::spawn("first", slow);
  ASSERT_TRUE(a);
  Thread held = std::move(*a);
  auto b = Thread::spawn("second", slow);
  ASSERT_TRUE(b);
  held = std::move(*b);  // joins "first" before taking "second"
  // At least 2, not exactly: "second" has been running since its spawn and may have finished too.
  EXPECT_GE(finished.load(), 2);
  held.join();
  EXPECT_FALSE(held.joinable());
  EXPECT_EQ(finished.load(), 3);
}

TEST(Thread, AcceptsMoveOnlyWork) {
  // A `unique_ptr` capture makes the lambda impossible to copy, so storing the work in a
  // `std::function` would not compile.
  auto value = std::make_unique<int>(7);
  int seen = 0;
  {
    auto t = Thread::spawn("move-only", [v = std::move(value), &seen] { seen = *v; });
    ASSERT_TRUE(t);
  }
  EXPECT_EQ(seen, 7);
}

TEST(Thread, RefusesAnEmptyFunctionInsteadOfEndingTheProcess) {
  // Calling an empty `std::function` throws, and an exception that leaves a thread's function ends
  // the process; hence the refusal at spawn.
  std::function<void()> nothing;
  auto t = Thread::spawn("nothing", nothing);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind(), ErrorKind::InvalidInput);
  std::function<void()> something = [] {};
  EXPECT_TRUE(Thread::spawn("something", something));
}

// Background work gives way to the window: the thread that asks and the
// threads it starts later run at a nice value of 10; the rest of the
// program keeps its own.
TEST(Thread, BackgroundWorkGivesWayAndItsNewThreadsFollow) {
  // On Linux the nice value belongs to each thread, so it is asked for by thread id, not process
  // id.
  auto nice_now = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
  const int mine = nice_now();
  // Nice values run from -20 to 19, so -100 left in place means that the job never wrote.
  int worker = -100, started_later = -100;
  auto t = Thread::spawn("background", [&] {
    give_way_to_the_window();
    worker = nice_now();
    auto inner = Thread::spawn("its helper", [&] { started_later = nice_now(); });
    ASSERT_TRUE(inner);
    inner->join();
  });
  ASSERT_TRUE(t);
  t->join();
  // A test run already at 15 stays at 15: giving way never raises the priority.
  EXPECT_EQ(worker, std::max(mine, 10));
  EXPECT_EQ(started_later, std::max(mine, 10));
  EXPECT_EQ(nice_now(), mine);
}

TEST(CancelFlag, CopiesShareOneFlagAcrossThreads) {
  CancelFlag flag;
  // The copy is const and made before the cancel, yet must still see it, as both refer to one
  // state.
  const CancelFlag copy = flag;
  EXPECT_FALSE(copy.is_cancelled());
  std::atomic<int> steps{0};
  auto worker = Thread::spawn("job", [copy, &steps] {
    while (!copy.is_cancelled()) {
      steps.fetch_add(1);
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(worker);
  while (steps.load() == 0) std::this_thread::yield();
  // Sent after at least one step was counted, so the loop is known to have run. The join below
  // returns only because the worker sees this through its own copy.
  flag.cancel();
  worker->join();
  EXPECT_TRUE(copy.is_cancelled());
  EXPECT_FALSE(CancelFlag().is_cancelled());  // a new flag is its own
}

}  // namespace
}  // namespace palvoro
