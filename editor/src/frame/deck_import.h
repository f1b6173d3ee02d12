#pragma once
// A deck (one PDF, or a set of pictures) brought into the open project as
// page slides at the playhead. A PDF is drawn page by page on a thread of
// its own while the editor works on; a pill shows how far it got, Escape
// stops it, and the pages go in as one undo step when it is read.

#include <filesystem>
#include <vector>

namespace palvoro {
struct Editor;
}
namespace palvoro::ui_kit {
class Ui;
}

namespace palvoro::frame {

struct DeckImport;

// Starts reading `files`; refuses with a toast while another deck comes
// in, or when a file is neither a PDF nor a picture.
// With `present`, recording yourself opens over its pages once they are in.
void start_deck_import(Editor& editor, const std::vector<std::filesystem::path>& files, bool present = false);

// Once a frame while a deck comes in, before the shortcuts: its progress,
// Escape, and its end.
void poll_deck_import(Editor& editor, ui_kit::Ui& ui);
// Over the panels: the pill saying how far the reading got.
void deck_import_pill(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::frame
