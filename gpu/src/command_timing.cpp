#include "gpu/src/command_timing.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/src/command_timer.h"

namespace palvoro::gpu {

namespace {

std::atomic<bool> timing_on{false};

struct Table {
  std::mutex mutex;
  std::map<std::string, CommandCost> costs;
  // The software driver's drawing threads, found again now and then (they
  // are made with a context, before its first draw).
  std::vector<pid_t> drawing_threads;
  std::chrono::steady_clock::time_point found{};
};

Table& table() {
  static Table t;
  return t;
}

// Threads of this process whose name says they shade for the driver.
std::vector<pid_t> find_drawing_threads() {
  std::vector<pid_t> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) continue;
    char name[32] = {};
    const bool read = std::fgets(name, sizeof name, f) != nullptr;
    std::fclose(f);
    if (read && std::strncmp(name, "llvmpipe", 8) == 0) out.push_back(static_cast<pid_t>(std::atol(e->d_name)));
  }
  closedir(dir);
  return out;
}

double clock_seconds(clockid_t id) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return -1;
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The processor clock of another thread of this process (as the C library
// makes it for its own threads: the thread id, complemented, over the
// per-thread scheduler clock's bits).
clockid_t thread_clock(pid_t tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

}  // namespace

void set_command_timing(bool on) { timing_on.store(on, std::memory_order_relaxed); }
bool command_timing() { return timing_on.load(std::memory_order_relaxed); }

std::map<std::string, CommandCost> command_costs() {
  std::lock_guard lock(table().mutex);
  return table().costs;
}

void reset_command_costs() {
  std::lock_guard lock(table().mutex);
  table().costs.clear();
}

CommandTimer::CommandTimer(std::string name, double pixels) {
  if (name.empty() || !command_timing()) return;
  name_ = std::move(name);
  pixels_ = pixels;
  on_ = true;
  glFinish();
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (now - t.found > std::chrono::milliseconds(500)) {
      t.drawing_threads = find_drawing_threads();
      t.found = now;
    }
    threads_ = t.drawing_threads;
  }
  start_.reserve(threads_.size());
  for (pid_t tid : threads_) start_.push_back(clock_seconds(thread_clock(tid)));
  own_ = clock_seconds(CLOCK_THREAD_CPUTIME_ID);
}

CommandTimer::~CommandTimer() {
  if (!on_) return;
  glFinish();
  double used = clock_seconds(CLOCK_THREAD_CPUTIME_ID) - own_;
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    const double end = clock_seconds(thread_clock(threads_[i]));
    if (start_[i] >= 0 && end >= start_[i]) used += end - start_[i];
  }
  std::lock_guard lock(table().mutex);
  CommandCost& c = table().costs[name_];
  ++c.count;
  c.cpu_seconds += used;
  c.pixels += pixels_;
}

}  // namespace palvoro::gpu
