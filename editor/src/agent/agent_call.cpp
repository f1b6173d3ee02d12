// Background agent calls.

#include "editor/src/agent/agent_call.h"

#include <memory>
#include <optional>

#include "agent/src/wire/client.h"
#include "base/src/kept_answer.h"
#include "base/src/window_jobs.h"

namespace palvoro::agent_work {

namespace {

// The work as a job of its own, or none when no slot is free; `work` is left
// untouched then. A thread that can't be started answers with the failure.
std::optional<agents::ToolOutcome> start_call(std::function<Reply()>& work, std::function<void()>& wake,
                                              bool answer_failure) {
  auto slot = try_take_slot();
  if (!slot) return std::nullopt;
  auto [giving, reply] = kept_answer<Reply>();
  auto held = std::make_shared<Slot>(std::move(*slot));
  auto body = std::make_shared<std::function<Reply()>>(std::move(work));
  // The call's own set, which the call's owner answers as it looks for the
  // reply; `wake` asks for that frame once the work has ended.
  auto jobs = std::make_shared<WindowJobs>(std::move(wake));
  // A call is one step that cannot be cut short: the quit leaves it at its
  // bound, and its reply then goes nowhere.
  WindowJob job = jobs->start(
      "agent-call", AtQuit::Abandon,
      [body, held](const CancelFlag&) {
        Reply reply = (*body)();
        held->release();
        return reply;
      },
      [giving = std::move(giving)](Reply answer) mutable { (void)giving.give(std::move(answer)); });
  if (!job) {
    held->release();
    if (!answer_failure) {
      work = std::move(*body);
      return std::nullopt;
    }
    Reply failed;
    failed.ok = false;
    failed.text = "Couldn't start the work: its thread couldn't start.";
    failed.data = nullptr;
    return failed;
  }
  return agents::Pending{std::move(reply), std::move(jobs), std::move(job)};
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
