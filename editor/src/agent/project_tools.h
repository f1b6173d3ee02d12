#pragma once
// Agent tools that manage the open project's file and tell how it stands:
// save_project (in place, or to a new folder), rename_project, and the
// project summary the application's status and recording tools report.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "base/src/kept_answer.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

ToolOutcome save_project_tool(Editor& editor, const json::Value& args);
// Refused while an export runs, the person's or an agent's
// (`agent_exporting`): it reads the files where they are.
ToolOutcome rename_project_tool(Editor& editor, const json::Value& args, bool agent_exporting = false);

// Puts an agent's change on disk before its answer goes out: when the tool
// answered success and the project moved past `revision_before`, the
// project is saved in place on the project writer's thread and the answer
// goes to `answer` once the save is on disk (the window goes on meanwhile).
// Where it cannot be saved (no project file yet, autosave switched off by
// the person, or the save failed) the answer says it isn't saved yet and
// why.
void keep_agent_change(Editor& editor, std::uint64_t revision_before, Reply reply, Answering<Reply> answer);
// The same for a tool's answer in hand: the answer itself when nothing needs
// saving, else the pending answer that arrives once the save is written.
ToolOutcome keep_agent_change(Editor& editor, std::uint64_t revision_before, Reply reply);

// An agent's move of the open project to the Trash, with its own recording
// when no other project uses it: `then` is given the folder moved, or why it
// stayed, at once or in the frame after the project's edits were written
// behind the window. The person sees a toast either way.
void trash_for_agent(Editor& editor, const std::string& agent,
                     std::function<void(std::variant<std::filesystem::path, std::string>)> then);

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
