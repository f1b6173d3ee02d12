// How long a wait for a device's work goes on: as long as the threads that
// shade for it move, however slowly a busy machine lets them; a wall-time
// bound where nothing can be watched.

#include "gpu/src/device_wait.h"
#include "gpu/src/gpu.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "base/testing/testing.h"

namespace palvoro::gpu {
namespace {

struct Case {
  const char* name;
  unsigned threads;
  // The threads' processor seconds at a wall time (none: not known).
  std::function<std::optional<double>(double)> cpu;
  // Looked at every 0.1 s up to `until`: the first verdict other than Wait
  // and when it came (none: still waiting at `until`).
  double until;
  WaitVerdict want;
  double at_least, at_most;
};

TEST(DeviceWait, GoesOnWhileTheDeviceMoves) {
  auto none = [](double) -> std::optional<double> { return std::nullopt; };
  const Case cases[] = {
      // A frame on a starved machine: a twentieth of a core, for minutes.
      {"slow but moving", 4, [](double t) { return std::optional(t * 0.05); }, 300, WaitVerdict::Wait, 0, 0},
      // Moving now and then: a pause under the bound is no stall.
      {"moving in steps", 4, [](double t) { return std::optional(double(int(t / 8))); }, 120, WaitVerdict::Wait, 0,
       0},
      // The threads stop moving at 20 s: a stall 10 s later.
      {"stops moving", 4, [](double t) { return std::optional(std::min(t, 20.0) * 0.5); }, 120,
       WaitVerdict::Stalled, 30, 30.3},
      // Busy without an end: all four threads for the old bound's 10 s.
      {"works without an end", 4, [](double t) { return std::optional(t * 4); }, 120, WaitVerdict::TooMuchWork, 10,
       10.3},
      // Nothing to watch: the wall-time bound.
      {"nothing known", 0, none, 120, WaitVerdict::Stalled, 10, 10.3},
      {"no threads' times", 4, none, 120, WaitVerdict::Stalled, 10, 10.3},
  };
  test::for_each_case(cases, [](const Case& c) {
    DeviceWait wait(0, c.threads, c.cpu(0));
    WaitVerdict got = WaitVerdict::Wait;
    double when = 0;
    for (int step = 1; step <= int(c.until * 10) && got == WaitVerdict::Wait; ++step) {
      when = step / 10.0;
      got = wait.after(when, c.cpu(when));
    }
    EXPECT_EQ(got, c.want);
    if (c.want != WaitVerdict::Wait) {
      EXPECT_GE(when, c.at_least);
      EXPECT_LE(when, c.at_most);
      EXPECT_NE(DeviceWait::why(got), DeviceWait::why(WaitVerdict::Wait));
    }
  });
}

// The threads a screen's first context started are this process's
// rasteriser threads, and their processor time can be read.
TEST(DeviceWait, ReadsTheRasteriserThreadsTimes) {
  auto device = Device::request();
  if (!device) GTEST_SKIP() << "no GPU device: " << device.error().to_string();
  if (device->adapter().type != DeviceType::Cpu) GTEST_SKIP() << "the device does not shade on the processor";
  const std::vector<int> threads = rasteriser_threads_now();
  if (threads.empty()) GTEST_SKIP() << "the driver shades on the drawing thread here (LP_NUM_THREADS=0)";
  const auto cpu = cpu_seconds_of(threads);
  ASSERT_TRUE(cpu);
  EXPECT_GE(*cpu, 0);
  EXPECT_FALSE(cpu_seconds_of({-1}));
  device->let_go();
}

}  // namespace
}  // namespace palvoro::gpu
