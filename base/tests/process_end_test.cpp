#include "base/src/process_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "base/src/window_jobs.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

using EndClock = std::chrono::steady_clock;

// A static of the process that a job uses while it runs, as a gallery's
// kept thumbnails or a driver's compiler are: destroyed under a job still
// inside it, it says so and ends the process with 3.
struct UsedByAJob {
  std::atomic<int> inside{0};
  ~UsedByAJob() {
    if (inside.load() > 0) {
      std::fputs("a job still ran as the statics went\n", stderr);
      ::_exit(3);
    }
    std::fputs("the statics went\n", stderr);
  }
};

UsedByAJob& used() {
  static UsedByAJob u;
  return u;
}

struct LeftJob {
  const char* what;
  AtQuit at_quit;
  // The job ends once it is told to stop; otherwise it stays inside its
  // step for good.
  bool stops;
  std::chrono::milliseconds bound;
  // What the process's end writes.
  const char* says;
};

// A job left behind by the side that started it (a case's editor, gone
// with its fixture) when the process ends with status 5.
[[noreturn]] void end_with_a_job_left(const LeftJob& c) {
  auto started = std::make_shared<test::Gate>();
  {
    WindowJobs owner;
    (void)owner.run("left-behind", c.at_quit, [stops = c.stops, started](const CancelFlag& stop) {
      UsedByAJob& u = used();
      ++u.inside;
      started->release();
      test::Gate never;
      if (stops) never.wait_or(stop);
      else (void)never.wait(std::chrono::minutes(1));
      --u.inside;
    });
    (void)started->wait();
  }
  test::exit_by(5, EndClock::now() + c.bound);
}

// Nothing of ours runs while the process's statics go: a job that stops
// when told is waited for and the statics then go as usual; one inside a
// step that never ends is left, and the process ends without destroying
// what it uses.
TEST(ProcessEndDeathTest, NoJobRunsWhileTheStaticsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LeftJob cases[] = {
      {"a job that stops when told", AtQuit::Stop, true, std::chrono::minutes(1), "the statics went"},
      {"a step that cannot be interrupted", AtQuit::Abandon, false, std::chrono::milliseconds(200),
       "left-behind \\(abandon at the quit\\) is left to the process"},
  };
  for (const LeftJob& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(end_with_a_job_left(c), ::testing::ExitedWithCode(5), c.says);
  }
}

}  // namespace
}  // namespace palvoro
