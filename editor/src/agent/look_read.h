#pragma once
// The look read tool: the project's whole look as JSON, the form the "look"
// edit patches.

#include "editor/src/agent/replies.h"

namespace palvoro {
struct CardStyle;
struct Style;
}  // namespace palvoro

namespace palvoro::agents {

// The settings of the look that matter most, under snake_case keys.
json::Value look_summary(const Style& style);
// The look's callout card settings: look, size, colour, line end, motion, line.
json::Value callout_look_summary(const CardStyle& cards);
// The look has a music file, not muted and above silence.
bool music_plays(const Style& style);

Reply get_look(const EditorState* state);

// A copy of the value at a slash-separated key path ("/output/aspect") of a
// look's JSON, or null when the path leads nowhere.
json::Value style_value_at(const json::Value& look, std::string_view path);

}  // namespace palvoro::agents
