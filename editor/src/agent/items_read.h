#pragma once
// The items read tool: one list of the open project as project.json stores it,
// times in source milliseconds, with where each item plays in the edit now.

#include <optional>

#include "editor/src/agent/replies.h"

namespace palvoro::timeline {
class Layout;
}

namespace palvoro::agents {

// Argument "kind": a timeline section name or a word read as one.
Reply get_items(const EditorState* state, const json::Value& args);

// Where one stored item with an "id" and a numeric source range plays on the
// laid-out slice list; none for an item without them.
std::optional<json::Value> item_playback(const timeline::Layout& layout, const json::Value& item);
// Where a stored marker (an "id" and a numeric "sourceMs") shows: "at" in
// output seconds, or null with "cut" when its moment was cut.
std::optional<json::Value> marker_playback(const timeline::Layout& layout, const json::Value& item);

}  // namespace palvoro::agents
