// The registry a recording start waits on: ids that are live hold it up
// until they go or the time runs out; ids that are not live never do.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/src/native/device_monitors.h"

namespace palvoro {
namespace {

using namespace std::chrono_literals;

TEST(DeviceMonitors, AStartWaitsOnlyForTheMonitorsItSaw) {
  // Nothing live: no wait at all, even with a zero time-out.
  EXPECT_TRUE(device_monitors::wait_released({}, 0ms));
  std::uint64_t gone = device_monitors::register_monitor();
  device_monitors::unregister(gone);
  EXPECT_TRUE(device_monitors::wait_released({gone}, 0ms));

  // A monitor that never lets go: the start goes on when the time runs out.
  device_monitors::Registration stuck;
  auto seen = device_monitors::snapshot();
  EXPECT_NE(std::find(seen.begin(), seen.end(), stuck.id()), seen.end());
  EXPECT_FALSE(device_monitors::wait_released(seen, 50ms));

  // A monitor registered after the snapshot does not hold the start up.
  std::uint64_t later = device_monitors::register_monitor();
  std::vector<std::uint64_t> before;
  for (auto id : seen)
    if (id != stuck.id()) before.push_back(id);
  EXPECT_TRUE(device_monitors::wait_released(before, 0ms));
  device_monitors::unregister(later);
}

TEST(DeviceMonitors, LettingGoWakesTheWaiter) {
  std::uint64_t id = device_monitors::register_monitor();
  std::thread monitor([id] {
    std::this_thread::sleep_for(20ms);
    device_monitors::unregister(id);
  });
  // Woken by the unregistering, well before this generous limit.
  EXPECT_TRUE(device_monitors::wait_released({id}, 10s));
  monitor.join();
  auto live = device_monitors::snapshot();
  EXPECT_EQ(std::count(live.begin(), live.end(), id), 0);
}

}  // namespace
}  // namespace palvoro
