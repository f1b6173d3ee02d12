#include "base/src/cores.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace palvoro {
namespace {

// A small file of the kernel's whole; none when it cannot be read.
std::optional<std::string> read_small(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > 64 * 1024) break;  // no cgroup file is this long
  }
  ::close(fd);
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::optional<std::int64_t> whole_number(std::string_view s) {
  s = trimmed(s);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The folder itself and each one above it up to `root`, deepest first.
std::vector<std::string> folders_up(const std::string& root, std::string_view path) {
  std::vector<std::string> out;
  std::string rel(trimmed(path));
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  for (;;) {
    out.push_back(root + rel);
    if (rel.empty()) break;
    const std::size_t slash = rel.rfind('/');
    rel.resize(slash == std::string::npos ? 0 : slash);
  }
  return out;
}

void take_least(std::optional<unsigned>& least, std::optional<unsigned> v) {
  if (v && (!least || *v < *least)) least = v;
}

// The least quota of a cgroup v2 folder and those above it.
std::optional<unsigned> unified_cores(const std::string& root, std::string_view path) {
  std::optional<unsigned> least;
  auto folders = folders_up(root, path);
  // Inside a container the path may be the host's: its own root still holds
  // the container's limit.
  if (::access(folders.front().c_str(), F_OK) != 0) folders = {root};
  for (const std::string& folder : folders) {
    const auto text = read_small(folder + "/cpu.max");
    if (!text) continue;
    const std::string_view line = trimmed(*text);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    take_least(least, cores::quota_cores(line.substr(0, space), line.substr(space + 1)));
  }
  return least;
}

// The least quota of a cgroup v1 "cpu" folder and those above it, under
// whichever name the controller is mounted.
std::optional<unsigned> v1_cores(const std::string& root, std::string_view path) {
  for (const char* mount : {"/cpu,cpuacct", "/cpu", "/cpuacct,cpu"}) {
    const std::string top = root + mount;
    if (::access(top.c_str(), F_OK) != 0) continue;
    auto folders = folders_up(top, path);
    if (::access(folders.front().c_str(), F_OK) != 0) folders = {top};
    std::optional<unsigned> least;
    for (const std::string& folder : folders) {
      const auto quota = read_small(folder + "/cpu.cfs_quota_us");
      const auto period = read_small(folder + "/cpu.cfs_period_us");
      if (quota && period) take_least(least, cores::quota_cores(*quota, *period));
    }
    return least;
  }
  return std::nullopt;
}

bool names_cpu(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

std::optional<unsigned> own_cgroup_cores() {
  const auto self = read_small("/proc/self/cgroup");
  if (!self) return std::nullopt;
  return cores::cgroup_cores("/sys/fs/cgroup", *self);
}

}  // namespace

namespace cores {

unsigned affinity_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(std::min<long>(online, INT_MAX)) : 1;
}

std::optional<unsigned> quota_cores(std::string_view quota, std::string_view period) {
  const auto q = whole_number(quota), p = whole_number(period);
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;
  const std::int64_t whole = *q / *p + (*q % *p != 0 ? 1 : 0);
  return static_cast<unsigned>(std::clamp<std::int64_t>(whole, 1, INT_MAX));
}

std::optional<unsigned> cgroup_cores(const std::string& root, std::string_view self_cgroup) {
  std::optional<unsigned> least;
  while (!self_cgroup.empty()) {
    const std::size_t end = self_cgroup.find('\n');
    const std::string_view line = self_cgroup.substr(0, end);
    self_cgroup.remove_prefix(end == std::string_view::npos ? self_cgroup.size() : end + 1);
    // "hierarchy:controllers:path"; cgroup v2's line is "0::path".
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) take_least(least, unified_cores(root, path));
    else if (names_cpu(controllers)) take_least(least, v1_cores(root, path));
  }
  return least;
}

}  // namespace cores

unsigned usable_cores() {
  // A cgroup's quota is set for the whole process from outside; read once.
  static const std::optional<unsigned> quota = own_cgroup_cores();
  const unsigned affinity = cores::affinity_cores();
  return quota ? std::max(1u, std::min(affinity, *quota)) : affinity;
}

}  // namespace palvoro
