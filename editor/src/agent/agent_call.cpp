// Background agent calls.

#include "editor/src/agent/agent_call.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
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
    if (!w.done->load() || !w.thread.finished()) return false;
    w.thread.join();
    return true;
  });
}

// The work on its own thread, or none when no slot is free; `work` is left
// untouched then. A thread that can't be started answers with the failure.
std::optional<agents::ToolOutcome> start_call(std::function<Reply()>& work, std::function<void()>& wake,
                                              bool answer_failure) {
  auto slot = try_take_slot();
  if (!slot) return std::nullopt;
  auto [sender, receiver] = channel<Reply>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto held = std::make_shared<Slot>(std::move(*slot));
  auto job = std::make_shared<std::function<Reply()>>(std::move(work));
  auto body = [job, wake = std::move(wake), sender = std::move(sender), held, done]() mutable {
    Reply reply = (*job)();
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
    if (!answer_failure) {
      work = std::move(*job);
      return std::nullopt;
    }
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

}  // namespace

agents::ToolOutcome spawn_call(std::function<Reply()> work, std::function<void()> wake) {
  if (auto started = start_call(work, wake, true)) return std::move(*started);
  return agents::tool_error("busy", "Background work is at capacity; retry shortly.");
}

agents::ToolOutcome spawn_or_answer(std::function<Reply()> work, std::function<void()> wake) {
  if (auto started = start_call(work, wake, false)) return std::move(*started);
  return work();
}

}  // namespace palvoro::agent_work
