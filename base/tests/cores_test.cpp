/*
 * Checks how many processors the program believes it may use, from two sources: the thread's
 * affinity mask and the CPU quota of its cgroup. The mask is tested on the live system, in a
 * thread of its own. Quotas are tested first as bare text and then as files in a made-up cgroup
 * tree, where the text that names the process's cgroup is passed in by each test.
 */
#include "base/src/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// A thread narrowed to one processor (as a taskset narrows a program) is
// told one; the process's own count is what its mask allows, however many
// processors the machine has.
TEST(UsableCores, FollowTheAffinityNotTheMachine) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(cores::affinity_cores(), unsigned(CPU_COUNT(&mine)));
  EXPECT_GE(usable_cores(), 1u);
  // The usable count may lie below the mask's count but not above it, and it is at least 1. That
  // is why a mask of one processor below must give exactly 1.
  EXPECT_LE(usable_cores(), cores::affinity_cores());
  int first = -1;
  // The lowest processor in the mask is looked up because processor 0 need not be among those
  // allowed.
  for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
    if (CPU_ISSET(c, &mine)) first = c;
  ASSERT_GE(first, 0);
  bool narrowed = false;
  unsigned affinity = 0, usable = 0;
  // A pid of 0 means the calling thread, so narrowing happens in a short-lived thread and leaves
  // the test's own mask alone. The join makes the plain variables readable here.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    narrowed = sched_setaffinity(0, sizeof one, &one) == 0;
    affinity = cores::affinity_cores();
    usable = usable_cores();
  }).join();
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(affinity, 1u);
  EXPECT_EQ(usable, 1u);
  EXPECT_EQ(cores::affinity_cores(), unsigned(CPU_COUNT(&mine))) << "the other thread's mask is its own";
}

TEST(UsableCores, AQuotaGrantsItsTimeInWholeCoresRoundedUp) {
  struct Case {
    const char* name;
    const char* quota;
    const char* period;
    // No value means that no limit applies, which differs from a limit of any number of cores.
    std::optional<unsigned> cores;
  };
  // The result is quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2, while
  // 1000 / 100000 is 0.01 and gives 1, so a tiny quota does not end up as zero cores.
  const Case cases[] = {
      {"one core's time", "100000", "100000", 1u},
      {"a core and a half", "150000", "100000", 2u},
      {"a sliver", "1000", "100000", 1u},
      {"four, with the kernel's new line", "400000\n", "100000\n", 4u},
      {"no quota (v2)", "max", "100000", std::nullopt},
      {"no quota (v1)", "-1", "100000", std::nullopt},
      {"no period", "150000", "0", std::nullopt},
      {"not a number", "lots", "100000", std::nullopt},
      {"a number with more after it", "150000x", "100000", std::nullopt},
      {"empty", "", "", std::nullopt},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(cores::quota_cores(c.quota, c.period), c.cores); });
}

// A cgroup file system in a temporary folder, as the kernel lays it out.
class CgroupTree : public test::TempDirTest {
 protected:
  void put(const std::string& file, const std::string& text) { test::write_text(path(file), text); }
  // The temporary folder stands for the root of the cgroup file system, and `self` has the form of
  // /proc/self/cgroup: hierarchy number, controllers and path, split by colons.
  std::optional<unsigned> cores_of(std::string_view self) { return cores::cgroup_cores(dir().string(), self); }
};

TEST_F(CgroupTree, TheLeastQuotaOfTheCgroupAndThoseAboveItHolds) {
  put("user.slice/cpu.max", "max 100000\n");
  // 250000 / 100000 is 2.5, so the leaf grants 3 until its parent is set to 2.
  put("user.slice/app.scope/cpu.max", "250000 100000\n");
  EXPECT_EQ(cores_of("0::/user.slice/app.scope\n"), 3u) << "the leaf's own quota";
  put("user.slice/cpu.max", "200000 100000\n");
  EXPECT_EQ(cores_of("0::/user.slice/app.scope\n"), 2u) << "a parent's tighter quota";
  put("user.slice/app.scope/cpu.max", "max 100000\n");
  EXPECT_EQ(cores_of("0::/user.slice/app.scope\n"), 2u) << "no quota of its own, its parent's";
  put("user.slice/cpu.max", "max 100000\n");
  EXPECT_EQ(cores_of("0::/user.slice/app.scope\n"), std::nullopt);
  put("user.slice/app.scope/cpu.max", "half of it\n");
  EXPECT_EQ(cores_of("0::/user.slice/app.scope\n"), std::nullopt) << "a file that does not read is no quota";
}

// In a container the process's path names the host's cgroup, and the
// container's own limit sits at the root of what it sees.
TEST_F(CgroupTree, APathThatIsNotThereReadsTheRoot) {
  put("cpu.max", "300000 100000\n");
  EXPECT_EQ(cores_of("0::/system.slice/docker-0123.scope\n"), 3u);
  EXPECT_EQ(cores_of("0::/\n"), 3u);
}

TEST_F(CgroupTree, CgroupV1ReadsTheCpuControllersQuota) {
  // In v1 the quota and the period are separate files, in a folder named after the controller
  // list. The group's 1.5 cores become 2, and the -1 at the root adds no limit.
  put("cpu,cpuacct/build/cpu.cfs_quota_us", "150000\n");
  put("cpu,cpuacct/build/cpu.cfs_period_us", "100000\n");
  put("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  put("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  const std::string self = "12:memory:/build\n4:cpu,cpuacct:/build\n0::/build\n";
  EXPECT_EQ(cores_of(self), 2u);
  EXPECT_EQ(cores_of("12:memory:/build\n"), std::nullopt) << "no cpu controller, no quota";
  // Lines with too few fields are passed over without an error.
  EXPECT_EQ(cores_of("garbage\n\n4:cpu"), std::nullopt);
}

}  // namespace
}  // namespace palvoro
