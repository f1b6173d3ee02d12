#pragma once
// The agent `manage_presets` tool: save the open project's look as a preset,
// rename, delete, import or export one, or choose the one new recordings
// start with.

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

Reply manage_presets_tool(Editor& editor, const json::Value& args);

}  // namespace palvoro::agents
