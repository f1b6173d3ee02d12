#pragma once
// The asking tools: an agent cannot film the person or speak in their voice,
// so it asks them. `ask_for_voiceover` moves the playhead to the moment, opens
// the Sound tab and tells the person to press Record; over a deck's pages it
// opens recording yourself with just the voice. `ask_for_camera` opens
// recording yourself, over a stretch of the video when it is given one.

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

Reply ask_for_voiceover_tool(Editor& editor, const AgentInfo& agent, const json::Value& args);
Reply ask_for_camera_tool(Editor& editor, const AgentInfo& agent, const json::Value& args);

}  // namespace palvoro::agents
