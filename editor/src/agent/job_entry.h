#pragma once
// The job side of the editor's entry for agent tools: admission, job_status
// and cancel_job (answered with or without a project), and the tools that
// start jobs or manage the project file. Tools that are not its own come
// back as `NotMine` for the editor's other tools.

#include <optional>
#include <string>
#include <string_view>

#include "agent/src/wire/messages.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/replies.h"

namespace palvoro {
struct Editor;
namespace ui_kit {
class Host;
}
}  // namespace palvoro

namespace palvoro::agents {

ToolOutcome dispatch_job_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, std::string_view tool,
                              const json::Value& args);

// The person's Cancel in the agent panel: cancel_job for the job `id`,
// whichever agent started it.
Reply cancel_job_for_person(Editor* editor, Jobs& jobs, const std::string& id);

// Why the editor cannot be taken over now (another project opened, a
// recording started for an agent), in one sentence; none when it can.
// Exports come first, then recording, importing and a waiting file panel.
std::optional<std::string> busy_message(const Editor& editor, const Jobs& jobs);

// The registry's per-frame upkeep against the open editor (none: no
// editor); finished exports become toasts on `host`.
void tick_jobs(Jobs& jobs, Editor* editor, ui_kit::Host* host);

}  // namespace palvoro::agents
