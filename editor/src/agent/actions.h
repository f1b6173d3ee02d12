#pragma once
// The editor's commands offered to agents as actions: the list, running one
// as the person's own choice would, and moving the playhead.

#include "editor/src/agent/replies.h"

namespace palvoro {
struct Editor;
namespace ui_kit {
class Host;
}
}  // namespace palvoro

namespace palvoro::agents {

// Argument "query": matched against ids, titles and search words.
Reply list_actions(const json::Value& args, bool interactive_demos);
// Argument "id": the action to run.
Reply run_action(Editor& editor, ui_kit::Host& host, const json::Value& args);
// Argument "at": where the playhead goes.
Reply seek(Editor& editor, const json::Value& args);

}  // namespace palvoro::agents
