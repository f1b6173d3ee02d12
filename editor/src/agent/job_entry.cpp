// The job side of the editor's entry for agent tools.

#include "editor/src/agent/job_entry.h"

#include <algorithm>
#include <array>

#include "agent/src/catalog/catalog.h"
#include "editor/src/agent/export_jobs.h"
#include "editor/src/agent/jobs_tools.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/agent/preview_frames.h"
#include "editor/src/agent/presets_tool.h"
#include "editor/src/agent/project_tools.h"
#include "editor/src/agent/select_tool.h"
#include "editor/src/agent/voiceover_ask.h"
#include "editor/src/frame/editor.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::agents {

namespace {

constexpr std::array<std::string_view, 9> kOwnTools = {
    "export", "preview_frames", "save_project", "select", "rename_project", "manage_presets", "ask_for_voiceover",
    "speak",  "transcribe"};

}  // namespace

ToolOutcome dispatch_job_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, std::string_view tool,
                              const json::Value& args) {
  if (auto refused = admit(jobs, agent, tool, args)) return *refused;
  std::optional<EditorWork> work;
  if (editor) work.emplace(*editor, editor_tasks(jobs));
  SessionWork* session = work ? &*work : nullptr;
  if (tool == "job_status") return job_status(jobs, args, session);
  if (tool == "cancel_job") return cancel_job(jobs, args, session);
  if (std::find(kOwnTools.begin(), kOwnTools.end(), tool) == kOwnTools.end()) return NotMine{};
  // These two read their arguments before they look for a project.
  if (tool == "transcribe") return transcribe_tool(editor, agent, jobs, args);
  if (tool == "speak") return speak_tool(editor, agent, jobs, args);
  if (!editor || !editor->project) return no_project();
  const auto entry = catalog::find_tool(tool);
  if (entry && !entry->read_only) {
    if (auto busy = edit_gate(*editor)) return *busy;
  }
  if (tool == "export") return export_tool(*editor, agent, jobs, args);
  if (tool == "preview_frames") return preview_frames_tool(*editor, agent, jobs, args);
  if (tool == "save_project") return save_project_tool(*editor, args);
  if (tool == "rename_project") return rename_project_tool(*editor, args);
  if (tool == "select") return select_tool(*editor, args);
  if (tool == "manage_presets") return manage_presets_tool(*editor, args);
  if (tool == "ask_for_voiceover") return ask_for_voiceover_tool(*editor, agent, args);
  return NotMine{};
}

void tick_jobs(Jobs& jobs, Editor* editor, ui_kit::Host* host) {
  EditorTasks& tasks = editor_tasks(jobs);
  tasks.pump(editor);
  std::optional<EditorWork> work;
  if (editor) work.emplace(*editor, tasks);
  jobs.tick(work ? &*work : nullptr, [host](std::string title, std::string detail) {
    if (!host) return;
    ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Neutral, std::move(title));
    t.duration = 5.0;
    ui_kit::feedback::push_toast(*host, ui_kit::feedback::toast_detail(std::move(t), std::move(detail)));
  });
}

}  // namespace palvoro::agents
