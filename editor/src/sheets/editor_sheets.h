#pragma once
// The sheets the editor frame draws itself, over every panel: the export
// sheets, the question about unsaved changes before another project opens,
// and the confirmation before the open project goes to the Trash. Each is
// asked for through a request in `EditorSheets` and drawn, answered and
// closed by `show_editor_sheets` once per frame.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/projects/projects.h"
#include "editor/src/session/catalogue.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/presets_menu.h"
#include "editor/src/sheets/share_sheet.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::sheets {

// Another project waits to open while the open one has unsaved edits that
// could not be saved (or have no project folder yet).
struct UnsavedRequest {
  std::filesystem::path open_after;
  std::optional<std::string> detail;
  bool choosing = false;  // "Save…" asked for a folder; the target opens once saved there
};

// The open project's Trash confirmation, worked out once when it shows.
struct TrashSheet {
  std::filesystem::path project;
  std::optional<std::filesystem::path> recording;  // offered when no other project uses it
  bool also_recording = false;
  std::vector<home::TrashEntry> analysis;  // what the move does to its recording
};

struct TrashOutcome;

// A Trash move of the open project that waits for its edits to be written:
// whoever asks for the same move meanwhile (the person again, an agent)
// hears the same outcome once it is over.
struct TrashUnderWay {
  std::filesystem::path project;
  std::uint64_t session = 0;  // the editor session it was asked in
  std::vector<std::function<void(const TrashOutcome&)>> told;
};

struct EditorSheets {
  export_sheet::ExportSheetState exporting;
  bool export_loaded = false;  // the remembered settings were read
  std::optional<UnsavedRequest> unsaved;
  std::optional<TrashSheet> trash;
  std::shared_ptr<TrashUnderWay> trash_under_way;
  presets_ui::PresetsUi presets;
  share_sheet::ShareSheetState share;
};

// The editor's sheets, made on first use (the remembered export settings
// read from the per-user file when the editor keeps its preferences there).
EditorSheets& sheets_of(Editor& e);
// The export sheet's state replaced by the settings remembered in `file`
// (the sheet's defaults where the file is missing or unreadable); later
// changes are remembered there.
void load_remembered_export(Editor& e, const std::filesystem::path& file);

// Opens another project the careful way: saves unsaved edits first and asks
// when that is not possible.
void open_with_unsaved_check(Editor& e, const std::filesystem::path& path);

// Texts of the unsaved-changes sheet: title, subtitle, save button.
struct UnsavedTexts {
  std::string title, subtitle, save;
};
UnsavedTexts unsaved_texts(const Editor& e, const UnsavedRequest& r);

// The Trash move of the open project: saved first when it has edits or a
// save of it is on its way, moved, closed in the editor; the recording too
// when asked. `then` is given the toast to show, at once, or in the frame
// that takes in the save written behind the window (never, when the project
// is closed before that). Asked again while that save is written, the move
// is made once and every caller is given its outcome.
struct TrashOutcome {
  std::string title;
  std::optional<std::string> detail;
  double seconds = 4.5;
  int level = 2;  // 2 success, 3 warning, 4 error
  bool failed = false;
  // The same move asked for again while it waited: the first caller shows
  // the toast, the others only hear the outcome.
  bool repeated = false;
};
void trash_project(Editor& e, const TrashSheet& request, std::function<void(const TrashOutcome&)> then);
// What the Trash confirmation offers for `project`: its recording along when
// it is a folder of its own that no other known project uses.
TrashSheet trash_sheet_for(const std::filesystem::path& project);

// The export commands: the sheet on MP4 or GIF, the quick-export settings,
// and Quick export and Copy to clipboard, which run with the quick
// settings at once. Ignored while an export runs.
void export_command(Editor& e, CommandTag tag);

// Whether one of these sheets is on screen (shortcuts and drops wait).
bool any_open(const Editor& e);

// Once per frame, after the panels: every open sheet, at most one of each.
void show_editor_sheets(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::sheets
