#pragma once
// The processor time a process, or one thread of it, has used so far: read
// from outside through /proc, for benchmarks that measure a program they
// started, or this process's own.

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace palvoro::test {

struct ProcessTime {
  std::string name;  // the thread's or process's own name
  double cpu_s = 0;  // user and system time, in seconds
  unsigned long long minor_faults = 0;  // pages touched fresh (or given back and touched again)
};

// Reads a `/proc/<pid>/stat` or `/proc/<pid>/task/<tid>/stat` file; none when
// it cannot be read (the process has gone).
inline std::optional<ProcessTime> process_time(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name may hold spaces and parentheses: it ends at the last ')'.
  const auto open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string f;
  unsigned long long utime = 0, stime = 0, minflt = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 10) minflt = std::stoull(f);
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return ProcessTime{text.substr(open + 1, close - open - 1), double(utime + stime) / double(::sysconf(_SC_CLK_TCK)),
                     minflt};
}

// User and system time, in seconds, that this process (RUSAGE_SELF) or its
// children waited for (RUSAGE_CHILDREN) have used so far.
inline double rusage_cpu_seconds(int who = RUSAGE_SELF) {
  rusage u{};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace palvoro::test
