#pragma once
// Agent tool work that may take seconds (network calls to voice and avatar
// providers, a frame capture) runs as an "agent-call" job behind the window
// and answers later, within the process-wide budget of background slots.

#include <functional>

#include "editor/src/agent/replies.h"

namespace palvoro::agent_work {

// `work` owns everything it needs and touches no editor state. Pending on
// the job, whose answer completes the reply when its owner looks for it;
// "busy" at once when every slot is taken; a failed reply when no thread can
// be started. The slot is given back as soon as the work ends, before its
// reply is taken in; `wake`, when given, asks for the frame that takes it in.
agents::ToolOutcome spawn_call(std::function<Reply()> work, std::function<void()> wake = {});
// The same for work that may as well run here: when every slot is taken or
// no thread starts, it runs on the caller's thread and its reply comes back
// at once, never "busy".
agents::ToolOutcome spawn_or_answer(std::function<Reply()> work, std::function<void()> wake = {});

}  // namespace palvoro::agent_work
