#pragma once
// Agent tools that manage the open project's file and tell how it stands:
// save_project (in place, or to a new folder), rename_project, and the
// project summary the application's status and recording tools report.

#include <optional>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

Reply save_project_tool(Editor& editor, const json::Value& args);
Reply rename_project_tool(Editor& editor, const json::Value& args);

// The open project in a few facts (name, folders, length, clips, saved,
// transcript, narration, the newest undo step); none without a project.
std::optional<json::Value> project_status(const Editor& editor);

}  // namespace palvoro::agents
