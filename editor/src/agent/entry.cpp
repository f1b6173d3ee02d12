// The editor's entry for agent tools.

#include "editor/src/agent/entry.h"

#include <algorithm>
#include <array>

#include "agent/src/catalog/catalog.h"
#include "editor/src/agent/actions.h"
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
#include "editor/src/session/editor.h"
#include "editor/src/slides/saved_slides.h"

namespace palvoro::agents {

namespace {
// The tools answered here that need an open project.
constexpr std::array<std::string_view, 7> kProjectTools = {"get_timeline", "get_transcript", "get_look", "get_items",
                                                           "check",        "run_action",     "seek"};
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
  if (tool == "get_timeline") return get_timeline(&*editor->project, args);
  if (tool == "get_transcript") return get_transcript(&*editor->project, args);
  if (tool == "get_look") return get_look(&*editor->project);
  if (tool == "get_items") return get_items(&*editor->project, args);
  if (tool == "check") return check(&*editor->project);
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
