#pragma once
// The parts of the video in the inspector: "Record next part" and "Slide"
// above the takes strip, which scrolls below them.

#include "editor/src/state/editor_state.h"
#include "editor/src/takes/takes_strip.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::takes {

// Draws the buttons, a hairline under them and the scrolling list of parts
// into the ui's rectangle. A button click queues its command; nothing
// changes here by itself.
void parts_panel(Editor& e, takes_ui::TakesUiState& state, ui_kit::Ui& ui);
// The same with the strip's drag and rename kept by the kit host for the
// open project (a newly opened project starts afresh): the Parts tab's body.
void parts_tab(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::takes
