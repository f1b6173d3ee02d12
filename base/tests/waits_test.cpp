#include "base/src/waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/src/channel.h"
#include "base/src/condition.h"
#include "base/src/latest_job.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

// Runs `body` on a thread of its own, so that the test program's own thread
// is never marked.
void as_frame_builder(const std::function<void()>& body) { std::thread(body).join(); }

// Runs `body` on a thread that marks itself the window thread, so that the
// test program's own thread stays free to wait.
void as_window_thread(const std::function<void()>& body) {
  std::thread([&] {
    waits::mark_window_thread();
    body();
  }).join();
}

// Each wait of ours, on the window thread of a checked process, ends it with
// the wait's name. Should the check miss one, the wait ends by itself and the
// case fails instead of hanging.
TEST(WindowWaitsDeathTest, EachWaitOnTheWindowThreadEndsACheckedProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> wait;
    const char* message;
  };
  const Case cases[] = {
      {"join",
       [] {
         auto gate = std::make_shared<test::Gate>();
         auto t = Thread::spawn("held-open", [gate] { (void)gate->wait(std::chrono::seconds(20)); });
         t->join();
       },
       "the window thread waits: joining thread \"held-open\""},
      {"move over a running thread",
       [] {
         auto gate = std::make_shared<test::Gate>();
         auto t = Thread::spawn("held-open", [gate] { (void)gate->wait(std::chrono::seconds(20)); });
         *t = Thread();
       },
       "joining thread \"held-open\""},
      {"receive",
       [] {
         auto [tx, rx] = channel<int>();
         tx.reset();
         (void)rx.receive();
       },
       "a channel's blocking receive"},
      {"receive for a while",
       [] {
         auto [tx, rx] = channel<int>();
         (void)rx.receive_for(std::chrono::milliseconds(1));
       },
       "a channel's receive for a while"},
      {"flush",
       [] {
         LatestJob<void, UnderWay::Finishes> work;
         auto held = std::make_shared<test::Gate>();
         (void)work.start("latest-held", AtQuit::Stop, {},
                          [held](const CancelFlag&) { held->wait(std::chrono::seconds(5)); });
         work.flush();
       },
       "the window thread waits: the newest work handed over to be done"},
      {"condition",
       [] {
         std::mutex mutex;
         Condition changed("the test's change");
         std::unique_lock lock(mutex);
         changed.wait(lock, [] { return false; });
       },
       "the window thread waits: the test's change"},
      {"condition for a while",
       [] {
         std::mutex mutex;
         Condition changed("the test's change");
         std::unique_lock lock(mutex);
         (void)changed.wait_for(lock, std::chrono::milliseconds(1));
       },
       "the window thread waits: the test's change"},
      {"condition until a time",
       [] {
         std::mutex mutex;
         Condition changed("the test's change");
         std::unique_lock lock(mutex);
         (void)changed.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(1),
                                  [] { return false; });
       },
       "the window thread waits: the test's change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
          waits::mark_window_thread();
          c.wait();
        },
        c.message);
  }
  // A thread that is not the program's loop is checked while it builds a
  // frame (as a test driving the kit's frames by hand does).
  EXPECT_DEATH(
      {
        test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
        waits::enter_frame();
        cases[2].wait();
      },
      "a channel's blocking receive");
}

TEST(WindowWaits, AThreadIsTheWindowThreadWhileItBuildsAFrame) {
  as_frame_builder([] {
    EXPECT_FALSE(waits::on_window_thread());
    waits::enter_frame();
    waits::enter_frame();  // a second window's frame inside the first's
    waits::leave_frame();
    EXPECT_TRUE(waits::forbidden());
    waits::leave_frame();
    EXPECT_FALSE(waits::forbidden());
    waits::leave_frame();  // one too many changes nothing
    waits::enter_frame();
    EXPECT_TRUE(waits::forbidden());
    waits::leave_frame();
  });
}

TEST(WindowWaits, AllowedWaitsAndFinishedThreadsPassTheCheck) {
  test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
  as_window_thread([] {
    EXPECT_TRUE(waits::on_window_thread());
    // A thread that has ended is joined without a wait.
    auto done = Thread::spawn("ends-at-once", [] {});
    ASSERT_TRUE(done);
    while (!done->finished()) std::this_thread::yield();
    done->join();
    // A receive with no time to wait is a poll.
    {
      auto [tx, rx] = channel<int>();
      EXPECT_EQ(rx.receive_for(std::chrono::milliseconds(0)).error(), RecvError::TimedOut);
      tx.send(4);
      EXPECT_EQ(rx.receive_for(std::chrono::seconds(0)).value_or(0), 4);
    }
    // A condition that holds already, or a look with no time to wait, is
    // no wait.
    {
      std::mutex mutex;
      Condition changed("the test's change");
      std::unique_lock lock(mutex);
      changed.wait(lock, [] { return true; });
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [] { return true; }));
      EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(0), [] { return false; }));
    }
    // Inside the scope the window thread waits for what it was meant to.
    {
      waits::Allow quitting("a test's quit");
      EXPECT_FALSE(waits::forbidden());
      auto gate = std::make_shared<test::Gate>();
      auto held = Thread::spawn("held-open", [gate] { gate->wait(); });
      ASSERT_TRUE(held);
      auto [tx, rx] = channel<int>();
      tx.send(3);
      EXPECT_EQ(rx.receive().value_or(0), 3);
      gate->release();
      held->join();
    }
    EXPECT_TRUE(waits::forbidden());
  });
  // Other threads are never checked.
  EXPECT_FALSE(waits::on_window_thread());
  EXPECT_FALSE(waits::forbidden());
}

TEST(WindowWaits, AnUncheckedProcessLogsEachWaitOnce) {
  test::ScopedEnv unchecked("PALVORO_WINDOW_WAITS", std::nullopt);
  std::mutex mutex;
  std::vector<std::string> lines;
  log::set_hook([&](std::string_view area, std::string_view message) {
    if (area != "waits") return;
    std::lock_guard lock(mutex);
    lines.emplace_back(message);
  });
  as_window_thread([] {
    for (int i = 0; i < 3; ++i) {
      auto [tx, rx] = channel<int>();
      tx.send(i);
      (void)rx.receive();
    }
  });
  log::set_hook({});
  EXPECT_EQ(lines, std::vector<std::string>{"the window thread waits: a channel's blocking receive"});
}

}  // namespace
}  // namespace palvoro
