#pragma once
// "Editor settings": the sheet over the editor where the preferences that
// hold for every project are changed, and where presets are kept. The sheet
// finishes a folder choice still running from an earlier frame, keeps the
// zoom level within its limits and reports what changed; its body draws the
// rows and edits the preferences in place.

#include <filesystem>
#include <optional>
#include <vector>

#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/presets_place.h"

namespace palvoro::settings_sheet {

struct SettingsSheetState {
  std::optional<PendingChooser> pending_folder;  // the presets folder being chosen
  bool open = false;
  PresetsPlace place;  // the presets' files, read again only when they change
};

struct Changes {
  bool prefs = false;           // any preference differs from the frame's start
  bool presets_folder = false;  // a folder was recorded or the standard one restored
};

// What the body asks of the sheet this frame.
struct BodyRequests {
  bool choose_folder = false;
  bool standard_folder = false;
};

// The rows. `has_path`: the preferences have a file (a home folder is
// known); `place` tells whether a presets folder of the person's own is
// stored and what the folder's library says of the last look.
void body(ui_kit::Ui& ui, editor::EditorPrefs& prefs, const std::optional<std::filesystem::path>& presets_folder,
          bool has_path, PresetsPlace& place, BodyRequests& requests, std::vector<EditorEffect>& effects);

// One frame of the sheet. The zoom level is kept in 1..8 (not finite: 2).
Changes show(SettingsSheetState& state, ui_kit::Ui& ui, editor::EditorPrefs& prefs, bool has_path,
             const std::optional<std::filesystem::path>& presets_folder, std::vector<EditorEffect>& effects,
             const choosers::Waker& waker);

// "~/…" for a folder inside the home folder, "—" for none.
std::string folder_text(const std::optional<std::filesystem::path>& folder);

// The editor frame's step: the sheet over the editor, what it changed
// marked for saving and mirrored into the editor.
void show_in_editor(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::settings_sheet
