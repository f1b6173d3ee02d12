// The job side of the editor's entry for agent tools.

#include "editor/src/agent/job_entry.h"

#include <algorithm>
#include <array>

#include "agent/src/catalog/catalog.h"
#include "editor/src/agent/export_jobs.h"
#include "editor/src/agent/jobs_library.h"
#include "editor/src/agent/edit_prepare.h"
#include "editor/src/agent/jobs_narrator.h"
#include "editor/src/agent/jobs_tools.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/agent/preview_frames.h"
#include "editor/src/agent/presets_tool.h"
#include "editor/src/agent/project_tools.h"
#include "editor/src/agent/select_tool.h"
#include "editor/src/agent/voiceover_ask.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::agents {

namespace {

// Routes the agent tools that run jobs or manage the project, and keeps the job registry moving
// each frame. A call passes admission first, then job status and cancelling, then the tools named
// in this list; other names go back as NotMine. Between calls tick_jobs pumps the editor's tasks
// and lets the registry refresh its jobs through an EditorWork, a short-lived view of the open
// editor. The same registry tells busy_message whether an export stands in the way.
constexpr std::array<std::string_view, 11> kOwnTools = {
    "export",         "preview_frames",    "save_project",   "select", "rename_project", "manage_presets",
    "ask_for_voiceover", "ask_for_camera", "speak",          "transcribe", "set_narrator"};

// An export or launch pack of an agent's is running.
bool exporting(const Jobs& jobs) {
  return std::any_of(jobs.list().begin(), jobs.list().end(), [](const Job& j) {
    return j.running() && (j.kind == JobKind::Export || j.kind == JobKind::LaunchPack);
  });
}

}  // namespace

// The order of the branches is the rule here: each tool sits after the checks it needs and before
// those it must not meet. A tool added to kOwnTools also needs its branch here, or the call ends
// in the NotMine at the bottom.
ToolOutcome dispatch_job_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, std::string_view tool,
                              const json::Value& args) {
  // Admission comes before everything else, so a full registry or another agent's job is refused
  // without touching the editor.
  if (auto refused = admit(jobs, agent, tool, args)) return *refused;
  std::optional<EditorWork> work;
  if (editor) work.emplace(*editor, editor_tasks(jobs));
  // Null without an editor. job_status and cancel_job still answer then, from what the registry
  // itself knows.
  SessionWork* session = work ? &*work : nullptr;
  if (tool == "job_status") return job_status(jobs, args, session);
  if (tool == "cancel_job") return cancel_job(jobs, args, session);
  // The voices and avatars come from the person's AI services.
  if (tool == "list_library") return list_catalog_tool(editor, jobs, args);
  // Must come before the project test: a foreign tool has to come back as NotMine even with no
  // project open, so that the other tools get their turn.
  if (std::find(kOwnTools.begin(), kOwnTools.end(), tool) == kOwnTools.end()) return NotMine{};
  // These two read their arguments before they look for a project.
  if (tool == "transcribe") return transcribe_tool(editor, agent, jobs, args);
  if (tool == "speak") return speak_tool(editor, agent, jobs, args);
  if (tool == "set_narrator") return set_narrator_tool(editor, jobs, args);
  if (!editor || !editor->project) return no_project();
  // The asking tools make their own check: they may replace a sheet the
  // person has not answered.
  if (tool == "ask_for_voiceover") return ask_for_voiceover_tool(*editor, agent, args);
  if (tool == "ask_for_camera") return ask_for_camera_tool(*editor, agent, args);
  const auto entry = catalog::find_tool(tool);
  // Tools the catalog marks read-only skip the edit gate, so they still work while the editor
  // can't take edits.
  if (entry && !entry->read_only) {
    if (auto busy = edit_gate(*editor)) return *busy;
  }
  if (tool == "export") return export_tool(*editor, agent, jobs, args);
  if (tool == "preview_frames") return preview_frames_tool(*editor, agent, jobs, args);
  if (tool == "save_project") return save_project_tool(*editor, args);
  // Told whether an agent's export is running, which only the registry knows.
  if (tool == "rename_project") return rename_project_tool(*editor, args, exporting(jobs));
  if (tool == "select") return select_tool(*editor, args);
  if (tool == "manage_presets") return manage_presets_tool(*editor, args);
  return NotMine{};
}

// Calls cancel_job directly and so goes round admit, where the owner is compared: the person may
// stop a job of any agent.
Reply cancel_job_for_person(Editor* editor, Jobs& jobs, const std::string& id) {
  std::optional<EditorWork> work;
  if (editor) work.emplace(*editor, editor_tasks(jobs));
  return cancel_job(jobs, json::Value::object({{"job_id", id}}), work ? &*work : nullptr);
}

std::optional<std::string> busy_message(const Editor& editor, const Jobs& jobs) {
  // Two sources: the editor's own export flag, and the export and launch pack jobs in the
  // registry.
  if (editor.export_running || exporting(jobs))
    return "An export is running; wait for it (job_status) or cancel it first.";
  if (takes::recording_into_project(editor))
    return "The person is recording; try again when they stop.";
  // Tests that a file panel is up before reading its purpose, so with none waiting each question
  // is answered no.
  const auto choosing = [&](FileChoicePurpose purpose) {
    return editor.file_choice && editor.file_choice->purpose == purpose;
  };
  // An open Add Video panel counts as importing, so it gets this sentence and not the one about
  // waiting panels below.
  if (editor.import_running || editor.import_job || choosing(FileChoicePurpose::AddVideo))
    return "A video is being imported; try again in a moment.";
  if (editor.agent_batch) return "An agent's edit is being applied; try again in a moment.";
  if (choosing(FileChoicePurpose::SaveAs) || choosing(FileChoicePurpose::OpenProject) ||
      choosing(FileChoicePurpose::OpenPath))
    return "Palvoro is waiting on the person (a Save or Open panel is up); try again once it's answered.";
  return std::nullopt;
}

// Runs in a fixed order: the tasks are pumped first, so the registry's tick in the same frame sees
// their latest results.
void tick_jobs(Jobs& jobs, Editor* editor, ui_kit::Host* host) {
  EditorTasks& tasks = editor_tasks(jobs);
  tasks.pump(editor);
  pump_prepared_edits(editor);
  std::optional<EditorWork> work;
  if (editor) work.emplace(*editor, tasks);
  jobs.tick(work ? &*work : nullptr, [host](std::string title, std::string detail) {
    // Without a host the toast is dropped, not kept for later, because the registry clears its
    // queue after each tick.
    if (!host) return;
    ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Neutral, std::move(title));
    t.duration = 5.0;
    ui_kit::feedback::push_toast(*host, ui_kit::feedback::toast_detail(std::move(t), std::move(detail)));
  });
  // After the tick, which is where a job that ended is seen to: the title
  // bar drawn in this frame reads it.
  if (editor) editor->agent_export_running = exporting(jobs);
}

}  // namespace palvoro::agents
