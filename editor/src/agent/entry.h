#pragma once
// The editor's entry for agent tools: the router offers each call here; the
// tools the editor answers come back as a reply (or later from a worker),
// every other tool as `NotMine`.

#include <string_view>

#include "editor/src/agent/replies.h"

namespace palvoro {
struct Editor;
namespace ui_kit {
class Host;
}
}  // namespace palvoro

namespace palvoro::agents {

// `editor` none: no editor is open. `host`: the kit host the editor draws
// with, for actions that run as the person's own choice; none answers those
// as unavailable.
ToolOutcome dispatch_editor_tool(Editor* editor, ui_kit::Host* host, std::string_view tool, const json::Value& args);
// The same for a known caller: an edit's undo step is named after the agent
// when the call gives no label.
ToolOutcome dispatch_editor_tool(Editor* editor, ui_kit::Host* host, const AgentInfo& agent, std::string_view tool,
                                 const json::Value& args);

}  // namespace palvoro::agents
