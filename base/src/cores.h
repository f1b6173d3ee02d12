#pragma once
// How many cores this process may keep busy: the processors its affinity
// lets it run on (a taskset, a container's cpuset), fewer where its
// cgroup's CPU quota grants less time than that (a container's or a CI
// runner's limit). Every count of threads is taken from here, never from
// the machine's processor count.

#include <optional>
#include <string>
#include <string_view>

namespace palvoro {

// The cores the calling thread may use: its affinity, bounded by its
// process's cgroup quota. At least 1. The affinity is read on each call
// (one system call; a thread may narrow its own); the quota once a process.
unsigned usable_cores();

namespace cores {

// The processors the calling thread's affinity allows; at least 1.
unsigned affinity_cores();

// The whole cores a cgroup quota of `quota` over `period` grants, rounded
// up: "150000 100000" grants 2. None for no quota ("max", -1) or a value
// that does not read as one.
std::optional<unsigned> quota_cores(std::string_view quota, std::string_view period);

// The cores the quotas of a process's cgroup and of every cgroup above it
// grant, the least of them: `self_cgroup` is the text of the process's
// /proc/self/cgroup, `root` where the cgroup file systems are mounted
// ("/sys/fs/cgroup"). Reads cgroup v2's "cpu.max" and cgroup v1's
// "cpu.cfs_quota_us" with "cpu.cfs_period_us". None without a quota.
std::optional<unsigned> cgroup_cores(const std::string& root, std::string_view self_cgroup);

}  // namespace cores
}  // namespace palvoro
