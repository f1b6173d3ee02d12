#pragma once
// A deck (one PDF, or a set of pictures) brought into the open project as
// page slides at the playhead. A PDF is drawn page by page by a job behind
// the window while the editor works on; a pill shows how far it got, Escape
// stops it, and the pages go in as one undo step when it is read.

#include <filesystem>
#include <functional>
#include <vector>

#include "editor/src/projects/new_project.h"

namespace palvoro {
struct Editor;
}
namespace palvoro::ui_kit {
class Ui;
}

namespace palvoro::frame {

struct DeckImport;

// How a deck's pages are read into its folder: `home::plan_deck_import`'s
// shape, run on the reading job's thread.
using DeckReader = std::function<Result<home::DeckPlan>(const std::vector<std::filesystem::path>& files,
                                                        const std::filesystem::path& folder, std::uint32_t size,
                                                        const import::Progress& progress, const CancelFlag& cancel)>;

// Starts reading `files`; refuses with a toast while another deck comes
// in, or when a file is neither a PDF nor a picture.
// With `present`, recording yourself opens over its pages once they are in.
// `read` reads the pages (tests give their own); the library's when empty.
void start_deck_import(Editor& editor, const std::vector<std::filesystem::path>& files, bool present = false,
                       DeckReader read = {});

// Once a frame while a deck comes in, before the shortcuts: its progress,
// Escape, and its end.
void poll_deck_import(Editor& editor, ui_kit::Ui& ui);
// Over the panels: the pill saying how far the reading got.
void deck_import_pill(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::frame
