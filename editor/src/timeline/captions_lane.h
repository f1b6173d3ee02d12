#pragma once
// The captions lane's body: each caption phrase as a small block at its
// time (a click moves the playhead to it, a double-click opens the words
// behind it), or, with nothing to caption yet, a "Transcribe for captions"
// button.

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline::captions_lane {

void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body);

}  // namespace palvoro::timeline::captions_lane
