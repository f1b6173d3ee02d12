#pragma once
// The parts panel of the inspector: a header with "Record next part" and
// "Slide", and below it the scrolling list of the video's parts (the takes
// strip). Clicks queue their command on the editor's effects; the panel
// changes nothing by itself.

#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
class EditorState;
}  // namespace palvoro

namespace palvoro::parts_panel {

// The hover text of "Record next part": where the new part would go.
std::string record_tip(const EditorState& s);

// Draws the panel into `rect`.
void show(Editor& e, ui_kit::Ui& ui, ui_kit::Rect rect);

}  // namespace palvoro::parts_panel
