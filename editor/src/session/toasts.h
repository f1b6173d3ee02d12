#pragma once
// Toasts of the editor's effects: one shown on the kit at once, one whose
// button undoes the step it names, and the notices of undo and redo.

#include <cstdint>
#include <string>

namespace palvoro {
struct Editor;
struct EditorEffect;
namespace ui_kit {
class Host;
}
}  // namespace palvoro

namespace palvoro::session {

// Shows the effect's toast on the kit; its number answers its button.
std::uint64_t show_toast(ui_kit::Host& host, const EditorEffect& effect);
// Shows a toast at once; with journal entries, its button undoes the newest.
void bind_undo_toast(Editor& editor, ui_kit::Host& host, const EditorEffect& toast);
// The undo and redo notices.
EditorEffect undo_notice(std::string label);
EditorEffect redo_notice(std::string label);
// What a mask or loupe command says over a slide or a page.
EditorEffect slide_loupe_toast();

}  // namespace palvoro::session
