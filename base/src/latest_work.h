#pragma once
// Work whose newest form is all that counts (a file written again each time
// its content changes), done on a thread of its own so that the side that
// asks for it never waits for the disk: each write syncs the file and its
// folder, which on a busy disk can take seconds. One job runs at a time; a
// job handed over while another runs follows it, replacing any that waited.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/src/thread.h"

namespace palvoro {

class LatestWork {
 public:
  explicit LatestWork(std::string name);
  // Runs what still waits, then ends its thread.
  ~LatestWork();
  LatestWork(const LatestWork&) = delete;
  LatestWork& operator=(const LatestWork&) = delete;

  // Takes the job; without a thread (none could be started) it runs now.
  void hand(std::function<void()> job);
  // Waits until every job handed over so far has run.
  void flush();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<std::function<void()>> pending_;
  bool running_ = false;
  bool stop_ = false;
  Thread thread_;
};

}  // namespace palvoro
