#include "ai/src/workers.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace palvoro::workers {
namespace {

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

class Registry {
 public:
  ~Registry() {
    std::list<Worker> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(workers_);
    }
    for (auto& w : all) {
      if (w.thread.joinable()) w.thread.join();
    }
  }

  bool start(std::function<void()> task) {
    std::list<Worker> finished;
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        auto next = std::next(it);
        finished.splice(finished.end(), workers_, it);
        it = next;
      } else {
        ++it;
      }
    }
    for (auto& w : finished) w.thread.join();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread t([task = std::move(task), done] {
        task();
        done->store(true);
      });
      workers_.push_back(Worker{std::move(t), std::move(done)});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::list<Worker> workers_;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool start(std::function<void()> task) { return registry().start(std::move(task)); }

}  // namespace palvoro::workers
