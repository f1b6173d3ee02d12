#pragma once
// The agent `select` tool: sets what is selected in the editor (clips,
// items of one kind, transcript words, an in and out range, or nothing) and
// maybe the playhead, as the person would before a command.

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

Reply select_tool(Editor& editor, const json::Value& args);

}  // namespace palvoro::agents
