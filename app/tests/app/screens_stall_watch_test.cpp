// The stall watch against a stand-in UI thread: the test thread answers the
// pings, or stops answering while an activity label is on the kit's stack.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/src/app/stall_watch.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::app {
namespace {

using namespace std::chrono_literals;

// The lines the watch writes, with a wait for a count of them.
struct Lines {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> lines;
  int trims = 0;
  void add(const std::string& l) {
    std::lock_guard lock(mutex);
    lines.push_back(l);
    cv.notify_all();
  }
  void trim() {
    std::lock_guard lock(mutex);
    ++trims;
    cv.notify_all();
  }
  template <class P>
  bool wait(P pred) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 20s, [&] { return pred(); });
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Short rounds, so that a stall shows within a fraction of a second.
StallWatch::Timing quick() { return StallWatch::Timing{20ms, 60ms, 100ms, 3}; }

TEST(StallWatch, AStallIsReportedOnceWithWhatTheWindowWasDoingThenItsLength) {
  struct Case {
    const char* label;
    const char* first_line;
  };
  for (const Case c : {Case{"drawing the window", "The window stopped answering while drawing the window\u2026"},
                       Case{nullptr, "The window stopped answering\u2026"}}) {
    SCOPED_TRACE(c.first_line);
    Lines lines;
    std::atomic<int> pings{0};
    std::optional<ui_kit::ActivityScope> activity;
    if (c.label) activity.emplace(c.label);
    // Each unanswered ping wakes the waiting test (later pings come again).
    StallWatch watch([&] { ++pings; lines.cv.notify_all(); }, [&](const std::string& l) { lines.add(l); }, [&] { lines.trim(); }, quick());
    // The UI thread is stuck: the first line comes, and no second one while
    // it stays stuck, however many pings go unanswered.
    ASSERT_TRUE(lines.wait([&] { return lines.lines.size() == 1; }));
    const int seen = pings.load();
    ASSERT_TRUE(lines.wait([&] { return pings.load() >= seen + 2; }));
    EXPECT_EQ(lines.copy().size(), 1u);
    EXPECT_EQ(lines.copy()[0], c.first_line);
    activity.reset();
    watch.answer();
    ASSERT_TRUE(lines.wait([&] { return lines.lines.size() == 2; }));
    EXPECT_TRUE(std::regex_match(lines.copy()[1], std::regex("\u2026and answered again after [0-9]+\\.[0-9] s\\.")))
        << lines.copy()[1];
  }
}

TEST(StallWatch, AnAnsweringWindowWritesNothingAndTheLogIsTrimmedEveryFewRounds) {
  Lines lines;
  StallWatch* self = nullptr;
  // Each ping is answered at once, as the loop does when it wakes.
  StallWatch watch([&] { self->answer(); }, [&](const std::string& l) { lines.add(l); }, [&] { lines.trim(); },
                   quick());
  self = &watch;
  ASSERT_TRUE(lines.wait([&] { return lines.trims >= 3; }));
  EXPECT_TRUE(lines.copy().empty());
}

TEST(StallWatch, EndingTheWatchDuringAStallWritesNoAnswer) {
  Lines lines;
  {
    StallWatch watch([] {}, [&](const std::string& l) { lines.add(l); }, [] {}, quick());
    ASSERT_TRUE(lines.wait([&] { return lines.lines.size() == 1; }));
  }
  EXPECT_EQ(lines.copy().size(), 1u);
}

}  // namespace
}  // namespace palvoro::app
