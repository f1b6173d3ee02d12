#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/src/process.h"

namespace palvoro::platform {
namespace {

// A thread narrowed to one processor (as a taskset narrows a program) is
// told one; the whole process's count is what its mask allows, never more
// than the machine has.
TEST(UsableProcessors, FollowTheThreadsAffinityNotTheMachine) {
  const unsigned all = usable_processors();
  EXPECT_GE(all, 1u);
  if (const unsigned machine = std::thread::hardware_concurrency(); machine > 0) {
    EXPECT_LE(all, machine);
  }
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  int first = -1;
  for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
    if (CPU_ISSET(c, &mine)) first = c;
  ASSERT_GE(first, 0);
  unsigned narrowed = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) narrowed = usable_processors();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace palvoro::platform
