// The editor's entry for agent tools.

#include "editor/src/agent/entry.h"

#include <algorithm>
#include <array>
#include <memory>

#include "agent/src/catalog/catalog.h"
#include "editor/src/agent/actions.h"
#include "editor/src/agent/agent_call.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/agent/issues.h"
#include "editor/src/agent/items_read.h"
#include "editor/src/agent/items_write.h"
#include "editor/src/agent/library.h"
#include "editor/src/agent/library_templates.h"
#include "editor/src/agent/look_read.h"
#include "editor/src/agent/project_tools.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/agent/transcript_read.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/session/editor.h"
#include "editor/src/slides/saved_slides.h"

namespace palvoro::agents {

namespace {
// The tools answered here that need an open project.
constexpr std::array<std::string_view, 7> kProjectTools = {"get_timeline", "get_transcript", "get_look", "get_items",
                                                           "check",        "run_action",     "seek"};
// The session as a read sees it; the presenter clips' states are copied
// onto a board of the copy's own, as the window goes on updating them.
EditorState reading_copy(const EditorState& s) {
  EditorState copy = s.copy_for_reading();
  if (s.presenter_board) {
    copy.presenter_board = std::make_shared<presenter::Board>();
    copy.presenter_board->status = s.presenter_board->status;
  }
  return copy;
}

using ReadTool = Reply (*)(const EditorState&, const json::Value&);

// The tools that only read the project, answered from a copy of it.
ReadTool read_tool(std::string_view tool) {
  if (tool == "get_timeline") return [](const EditorState& s, const json::Value& a) { return get_timeline(&s, a); };
  if (tool == "get_transcript")
    return [](const EditorState& s, const json::Value& a) { return get_transcript(&s, a); };
  if (tool == "get_look") return [](const EditorState& s, const json::Value&) { return get_look(&s); };
  if (tool == "get_items") return [](const EditorState& s, const json::Value& a) { return get_items(&s, a); };
  if (tool == "check") return [](const EditorState& s, const json::Value&) { return check(&s); };
  return nullptr;
}

}  // namespace

ToolOutcome dispatch_editor_tool(Editor* editor, ui_kit::Host* host, std::string_view tool, const json::Value& args) {
  return dispatch_editor_tool(editor, host, AgentInfo{}, tool, args);
}

namespace {

ToolOutcome answer_editor_tool(Editor* editor, ui_kit::Host* host, const AgentInfo& agent, std::string_view tool,
                               const json::Value& args) {
  // The changing tools make their own checks, busy first.
  if (tool == "edit") return edit_tool(editor, agent, args);
  if (tool == "set_items") return set_items_tool(editor, agent, args);
  if (tool == "undo" || tool == "redo") return undo_redo_tool(editor, args, tool == "redo");
  if (tool == "list_actions") return list_actions(args, editor && editor->interactive_demos);
  if (tool == "list_library") return list_library(args, editor && editor->project ? &*editor->project : nullptr);
  if (tool == "manage_slide_templates") {
    return manage_slide_templates(args, editor && editor->project ? &*editor->project : nullptr,
                                  saved_slides::library());
  }
  if (std::find(kProjectTools.begin(), kProjectTools.end(), tool) == kProjectTools.end()) return NotMine{};
  if (!editor || !editor->project) return no_project();
  const auto entry = catalog::find_tool(tool);
  if (entry && !entry->read_only) {
    if (auto busy = edit_gate(*editor)) return *busy;
  }
  if (auto read = read_tool(tool)) {
    // The read answers from a copy taken now, on a thread of its own: the
    // window goes on drawing and editing meanwhile, and the reader sees the
    // project whole as it was when the call came.
    auto copy = std::make_shared<EditorState>(reading_copy(*editor->project));
    return agent_work::spawn_or_answer([read, copy, args] { return read(*copy, args); }, editor->wake);
  }
  if (tool == "seek") return seek(*editor, args);
  if (!host) return tool_error("unavailable", "The editor isn't showing; open the project in Palvoro's window first.");
  return run_action(*editor, *host, args);
}

}  // namespace

ToolOutcome dispatch_editor_tool(Editor* editor, ui_kit::Host* host, const AgentInfo& agent, std::string_view tool,
                                 const json::Value& args) {
  const std::uint64_t before = editor && editor->project ? editor->project->edit_revision : 0;
  ToolOutcome outcome = answer_editor_tool(editor, host, agent, tool, args);
  // What the agent is told is done is on disk by the time it hears so.
  if (auto* reply = std::get_if<Reply>(&outcome); reply && editor && editor->project)
    return keep_agent_change(*editor, before, std::move(*reply));
  return outcome;
}

}  // namespace palvoro::agents
