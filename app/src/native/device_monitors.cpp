/*
 * Keeps the live ids in one list under a mutex, with a condition notified after each removal so
 * that waiters look at the list again.
 */
#include "app/src/native/device_monitors.h"
#include "base/src/condition.h"

#include <algorithm>
#include <mutex>

namespace palvoro::device_monitors {

namespace {

struct Registry {
  std::mutex mutex;
  Condition released{"device monitors: released"};
  std::uint64_t next = 1;
  std::vector<std::uint64_t> live;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::uint64_t register_monitor() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Ids count up and are not handed out again, so a monitor registered after a snapshot cannot
  // prolong a wait on that snapshot.
  std::uint64_t id = r.next++;
  r.live.push_back(id);
  return id;
}

void unregister(std::uint64_t id) {
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    std::erase(r.live, id);
  }
  r.released.notify_all();
}

std::vector<std::uint64_t> snapshot() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.live;
}

bool wait_released(const std::vector<std::uint64_t>& ids, std::chrono::milliseconds timeout) {
  Registry& r = registry();
  // Fixed before the lock is taken, so time spent getting the mutex counts towards the timeout.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(r.mutex);
  auto any_live = [&] {
    return std::any_of(ids.begin(), ids.end(),
                       [&](std::uint64_t id) { return std::find(r.live.begin(), r.live.end(), id) != r.live.end(); });
  };
  // An empty `ids` succeeds at once.
  return r.released.wait_until(lock, deadline, [&] { return !any_live(); });
}

}  // namespace palvoro::device_monitors
