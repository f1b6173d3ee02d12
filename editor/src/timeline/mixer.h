#pragma once
// The sound mixer popover beside the simple timeline's sound lane: mute or
// turn down each recorded track, the music and the voiceover without
// switching to all tracks, with ways to the volume lines and the Sound tab.

#include "editor/src/timeline/view.h"

namespace palvoro::timeline::mixer {

// Draws the popover while the view's mixer is open; closes it on Escape, a
// press outside it and its button, all tracks, or a recording without sound.
void show(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions);

}  // namespace palvoro::timeline::mixer
