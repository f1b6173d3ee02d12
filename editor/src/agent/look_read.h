#pragma once
// The look read tool: the project's whole look as JSON, the form the "look"
// edit patches.

#include "editor/src/agent/replies.h"

namespace palvoro::agents {

Reply get_look(const EditorState* state);

// A copy of the value at a slash-separated key path ("/output/aspect") of a
// look's JSON, or null when the path leads nowhere.
json::Value style_value_at(const json::Value& look, std::string_view path);

}  // namespace palvoro::agents
