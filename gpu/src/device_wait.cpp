/*
 * Judges whether a wait should go on, from processor time that Linux reports under /proc.
 * rasteriser_threads_now finds the thread ids, cpu_seconds_of sums their time, and
 * DeviceWait::after compares each new sum with the earlier ones and the clock.
 */
#include "gpu/src/device_wait.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace palvoro::gpu {

// Without a first reading the count becomes 0, which holds the whole wait to the wall-time bound
// even if later readings succeed.
DeviceWait::DeviceWait(double now, unsigned threads, std::optional<double> cpu)
    : threads_(cpu ? threads : 0), started_(now), moved_(now), cpu_start_(cpu), cpu_last_(cpu) {}

WaitVerdict DeviceWait::after(double now, std::optional<double> cpu) {
  if (threads_ == 0 || !cpu || !cpu_start_) {
    return now - started_ > kStalledSeconds ? WaitVerdict::Stalled : WaitVerdict::Wait;
  }
  // Only a rise restarts the stall clock; a sum that fell because a thread ended does not.
  if (!cpu_last_ || *cpu > *cpu_last_) {
    cpu_last_ = cpu;
    moved_ = now;
  }
  // The sum spans all threads, so 4 threads may use 40 s between them.
  if (*cpu - *cpu_start_ > kWorkSecondsPerThread * threads_) return WaitVerdict::TooMuchWork;
  return now - moved_ > kStalledSeconds ? WaitVerdict::Stalled : WaitVerdict::Wait;
}

std::string DeviceWait::why(WaitVerdict verdict) {
  switch (verdict) {
    case WaitVerdict::Stalled: return fmt::format("no progress for {:.0f} s", kStalledSeconds);
    case WaitVerdict::TooMuchWork:
      return fmt::format("{:.0f} s of work on every thread without an end", kWorkSecondsPerThread);
    case WaitVerdict::Wait: break;
  }
  return "still working";
}

namespace {

std::string first_line(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty line, which both callers skip.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::vector<int> rasteriser_threads_now() {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (first_line(task.path() / "comm").rfind("llvmpipe-", 0) != 0) continue;
    out.push_back(std::atoi(task.path().filename().c_str()));
  }
  return out;
}

std::optional<double> cpu_seconds_of(const std::vector<int>& threads) {
  static const double ticks = static_cast<double>(std::max<long>(::sysconf(_SC_CLK_TCK), 1));
  double sum = 0;
  bool any = false;
  for (int tid : threads) {
    const std::string line = first_line(fmt::format("/proc/self/task/{}/stat", tid));
    // The name may itself hold spaces or parentheses, so fields are counted from the last one.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) continue;
    // After the name: the state is field 3, user and system time fields 14 and 15.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    // Skips fields 3 to 13; a short line fails the stream and the read below.
    for (int i = 3; i < 14 && rest >> field; ++i) {
    }
    double user = 0, system = 0;
    if (!(rest >> user >> system)) continue;
    sum += user + system;
    any = true;
  }
  if (!any) return std::nullopt;
  return sum / ticks;
}

}  // namespace palvoro::gpu
