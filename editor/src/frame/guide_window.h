#pragma once
// The keyboard-shortcuts guide while it is open: a window of its own with
// its own kit host, or, where no second window can be made (no display), a
// floating panel over the editor.

#include <memory>
#include <vector>

#include "editor/src/frame/editor.h"
#include "editor/src/state/editor_ui.h"

namespace palvoro::frame {

// The guide's sections: the commands with a shortcut, by their group, then
// the pointer gestures.
std::vector<shortcuts_guide::Section> guide_sections(bool interactive_demos);

// Draws the guide for this frame while `editor.shortcuts_guide` is set,
// and clears the flag when the guide asks to close; closes the window once
// the flag is cleared.
void show_shortcuts_guide(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::frame
