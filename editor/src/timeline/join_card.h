#pragma once
// The join chips over the clips lane and the popovers that hang from the
// timeline (the join card, then the sound mixer), drawn after the lanes.

#include "editor/src/timeline/view.h"

namespace palvoro::timeline::joins {

// The chips of the visible joins over the clips lane's body: a letter or a
// mark for the move, its hover text, a click opening or closing its card.
void draw_chips(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, Rect body);

// The card's contents for one join; at most one result a frame.
std::optional<JoinCardResult> card_body(ui_kit::Ui& ui, const JoinInfo& info);

// Every open popover, once a frame, after the timeline: each is placed by
// its anchor, carries out what its contents report and closes on Escape, a
// press outside it and its anchor, or when what it is about is gone.
void draw_popovers(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions);

}  // namespace palvoro::timeline::joins
