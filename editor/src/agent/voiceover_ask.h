#pragma once
// The agent `ask_for_voiceover` tool: an agent cannot speak in the person's
// voice, so it asks them: the playhead goes to the moment, the Sound tab
// opens and a notice tells the person to press Record.

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

Reply ask_for_voiceover_tool(Editor& editor, const AgentInfo& agent, const json::Value& args);

}  // namespace palvoro::agents
