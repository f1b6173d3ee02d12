#pragma once
// The keyboard-shortcuts guide while it is open: a window of its own with
// its own kit host, or, where no second window can be made (no display), a
// floating panel over the editor.

#include <memory>
#include <vector>

#include "editor/src/session/editor.h"
#include "editor/src/common/shortcuts_guide.h"

namespace palvoro::shortcuts_guide {

// The guide's body for one frame: the search field and the close button,
// Escape (empties the query, or asks to close), then the sections that the
// query keeps. Sets `close_requested` when the guide should close.
void content(GuideView& view, ui_kit::Ui& ui, std::span<const Section> all, bool& close_requested);

}  // namespace palvoro::shortcuts_guide

namespace palvoro::frame {

// The guide's sections: the commands with a shortcut, by their group, then
// the pointer gestures.
std::vector<shortcuts_guide::Section> guide_sections(bool interactive_demos);

// Draws the guide for this frame while `editor.shortcuts_guide` is set,
// and clears the flag when the guide asks to close; closes the window once
// the flag is cleared.
void show_shortcuts_guide(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::frame
