#pragma once
// The transcribe and speak tools: each hands the work to the editor's own
// transcription or narration speaking and registers a job that follows it,
// or answers at once when there is nothing to do.

#include "agent/src/wire/messages.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/jobs_work.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

// `editor` none: no editor is open.
Reply transcribe_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);
Reply speak_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);

}  // namespace palvoro::agents
