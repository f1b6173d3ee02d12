#pragma once
// The narrator an agent chooses with set_narrator: an AI voice, or an AI
// presenter that speaks with a presenter voice. The voice or avatar is
// looked up in the person's library elsewhere; what comes back is finished
// here on the UI thread: checked against the project it was asked for,
// stored in the AI settings, and the project's presenter switched with it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "agent/src/wire/messages.h"
#include "ai/src/settings/ai_settings.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/agent/replies.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

// A new request for the open project; it overtakes every earlier one.
NarratorRequest begin_narrator_request(const EditorState& state, EditorTasks& tasks, bool presenter,
                                       std::optional<std::string> model);

// The set_narrator reply once the lookups are done (`editor` none: no
// editor is open).
Reply finish_set_narrator(Editor* editor, EditorTasks& tasks, const NarratorRequest& request);

// set_narrator: the checks, then the lookups on an "agent-call" worker;
// the reply comes once the editor has finished the request.
ToolOutcome set_narrator_tool(Editor* editor, Jobs& jobs, const json::Value& args);

// The lookups of a request in the person's libraries (run off the UI
// thread): the voice by its exact id (a HeyGen one when `heygen_voice`), the
// avatar by its id.
void check_narrator(NarratorRequest& request, const std::optional<std::string>& voice_id, bool heygen_voice,
                    const std::optional<std::string>& avatar_id, const NarratorServices& services);

// {"voice_id", "name"} and {"avatar_id", "name"}.
json::Value voice_summary(const VoiceChoice& voice);
json::Value avatar_summary(const AvatarChoice& avatar);

}  // namespace palvoro::agents
