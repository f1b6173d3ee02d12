#pragma once
// The transcript read tool: what was said, word by word, with each word's
// index, its playback times and its cut, caption, sound and unsure flags.

#include "editor/src/agent/replies.h"

namespace palvoro::agents {

// Arguments "from" and "to" (playback seconds, bounds on a word's playback
// start) and "include_cut"; wrong kinds count as not given.
Reply get_transcript(const EditorState* state, const json::Value& args);

}  // namespace palvoro::agents
