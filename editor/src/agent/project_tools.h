#pragma once
// Agent tools that manage the open project's file and tell how it stands:
// save_project (in place, or to a new folder), rename_project, and the
// project summary the application's status and recording tools report.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

Reply save_project_tool(Editor& editor, const json::Value& args);
Reply rename_project_tool(Editor& editor, const json::Value& args);

// The open project in a few facts (name, folders, length, clips, saved,
// transcript, narration, the newest undo step); none without a project.
std::optional<json::Value> project_status(const Editor& editor);

// Where a part an agent records goes: the `part` argument of the recording
// tool read against the open project ("next", "end", after or in place of a
// part or clip), with the words its reply uses; else the refusal the tool
// answers with (`no_project`, or `bad_arguments` with the reason as it is).
// Nothing changes.
using PartPlan = std::pair<PartPlacement, std::string>;
std::variant<PartPlan, Reply> part_recording_plan(const Editor& editor, const json::Value& args);

}  // namespace palvoro::agents
