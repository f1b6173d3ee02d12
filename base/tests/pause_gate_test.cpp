#include "base/src/pause_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "base/src/thread.h"

namespace palvoro {
namespace {

using namespace std::chrono_literals;

// Work waits at a shut gate until the last of its holds goes, and goes
// through an open one at once.
TEST(PauseGate, WorkWaitsUntilTheLastHoldGoes) {
  PauseGate gate;
  EXPECT_TRUE(gate.wait_open(CancelFlag()));
  auto first = std::make_unique<PauseHold>(gate);
  PauseHold second(gate);
  EXPECT_TRUE(gate.is_shut());
  std::atomic<int> passed{-1};
  auto worker = Thread::spawn("gate-worker", [&] { passed = gate.wait_open(CancelFlag()) ? 1 : 0; });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(gate.wait_for_waiters(1, 1min));
  first.reset();
  // One hold is left: the worker still waits.
  EXPECT_TRUE(gate.is_shut());
  EXPECT_EQ(gate.waiting(), 1u);
  EXPECT_EQ(passed, -1);
  PauseHold moved = std::move(second);
  EXPECT_FALSE(second.holds());
  moved.release();
  worker->join();
  EXPECT_EQ(passed, 1);
  EXPECT_FALSE(gate.is_shut());
  EXPECT_EQ(gate.waiting(), 0u);
}

// A stop ends the wait at a gate still shut, and says so.
TEST(PauseGate, AStopEndsTheWait) {
  PauseGate gate;
  PauseHold hold(gate);
  CancelFlag stop;
  std::atomic<int> passed{-1};
  auto worker = Thread::spawn("gate-worker", [&] { passed = gate.wait_open(stop) ? 1 : 0; });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(gate.wait_for_waiters(1, 1min));
  stop.cancel();
  gate.wake_all();
  worker->join();
  EXPECT_EQ(passed, 0);
  EXPECT_TRUE(gate.is_shut());
  EXPECT_FALSE(gate.wait_open(stop));
}

}  // namespace
}  // namespace palvoro
