// Background agent calls.

#include "editor/src/agent/agent_call.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "agent/src/wire/client.h"
#include "base/src/channel.h"
#include "base/src/thread.h"

namespace palvoro::agent_work {

namespace {

// Threads are joined, never detached: finished ones at the next start, the
// rest when the process ends.
struct Worker {
  Thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

struct Workers {
  std::mutex lock;
  std::vector<Worker> list;
};

Workers& workers() {
  static Workers w;
  return w;
}

void reap(std::vector<Worker>& list) {
  std::erase_if(list, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
}

}  // namespace

agents::ToolOutcome spawn_call(std::function<Reply()> work, std::function<void()> wake) {
  auto slot = try_take_slot();
  if (!slot) return agents::tool_error("busy", "Background work is at capacity; retry shortly.");
  auto [sender, receiver] = channel<Reply>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto held = std::make_shared<Slot>(std::move(*slot));
  auto body = [work = std::move(work), wake = std::move(wake), sender = std::move(sender), held, done]() mutable {
    Reply reply = work();
    held->release();
    // Done before the answer goes out, so whoever reads it may join this
    // thread at once.
    done->store(true);
    sender.send(std::move(reply));
    if (wake) wake();
  };
  auto started = Thread::spawn("agent-call", std::move(body));
  if (!started) {
    held->release();
    Reply failed;
    failed.ok = false;
    failed.text = "Couldn't start the work: " + started.error().cause();
    failed.data = nullptr;
    return failed;
  }
  Workers& w = workers();
  std::lock_guard g(w.lock);
  reap(w.list);
  w.list.push_back({std::move(*started), std::move(done)});
  return agents::Pending{std::move(receiver)};
}

}  // namespace palvoro::agent_work
