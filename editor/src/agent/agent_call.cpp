// Background agent calls.

#include "editor/src/agent/agent_call.h"

#include <memory>
#include <optional>

#include "agent/src/wire/client.h"
#include "base/src/channel.h"
#include "base/src/window_jobs.h"

namespace palvoro::agent_work {

namespace {

// The calls' own set: each thread is joined behind the window as it ends.
WindowJobs& calls() {
  // Never destroyed: a call may still end as the program's statics go.
  static WindowJobs* set = new WindowJobs();
  return *set;
}

// The work on its own thread, or none when no slot is free; `work` is left
// untouched then. A thread that can't be started answers with the failure.
std::optional<agents::ToolOutcome> start_call(std::function<Reply()>& work, std::function<void()>& wake,
                                              bool answer_failure) {
  auto slot = try_take_slot();
  if (!slot) return std::nullopt;
  auto [sender, receiver] = channel<Reply>();
  auto held = std::make_shared<Slot>(std::move(*slot));
  auto job = std::make_shared<std::function<Reply()>>(std::move(work));
  auto body = [job, wake, sender = std::move(sender), held](const CancelFlag&) mutable {
    Reply reply = (*job)();
    held->release();
    sender.send(std::move(reply));
    if (wake) wake();
  };
  // A call is one step that cannot be cut short: the quit leaves it at its
  // bound, and its reply then goes nowhere.
  if (!calls().run("agent-call", AtQuit::Abandon, std::move(body))) {
    held->release();
    if (!answer_failure) {
      work = std::move(*job);
      return std::nullopt;
    }
    Reply failed;
    failed.ok = false;
    failed.text = "Couldn't start the work: its thread couldn't start.";
    failed.data = nullptr;
    return failed;
  }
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
