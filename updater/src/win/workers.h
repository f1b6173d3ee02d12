#pragma once
// The updater's worker threads: each ends by itself after its one job; the
// updater reaps finished ones each frame and joins the rest when it goes.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "base/src/error.h"
#include "base/src/thread.h"

namespace palvoro::updater {

class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join_all(); }

  // Starts `body` on a thread called `name`.
  Status spawn(std::string name, std::function<void()> body);
  // Joins the threads that have finished.
  void reap();
  void join_all();
  std::size_t running();

 private:
  struct Entry {
    Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Entry> entries_;
};

// One line on standard error.
void log_line(const std::string& line);

}  // namespace palvoro::updater
