#include "editor/src/frame/session_prefs.h"

#include "compositor/src/export/export_settings.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/editor_sheets.h"

namespace palvoro::frame {

void reload_prefs(Editor& e, const std::optional<std::filesystem::path>& prefs_file) {
  // Loading also sets the cache-in-project flag from the file.
  e.prefs = prefs_file ? editor::EditorPrefsHandle::load_from(prefs_file) : editor::EditorPrefsHandle::load();
  e.prefs_loaded = true;
  if (e.sheets && e.sheets->export_loaded) return;
  sheets::load_remembered_export(e, prefs_file ? prefs_file->parent_path() / "export-settings.json"
                                               : exporting::remembered_path());
}

}  // namespace palvoro::frame
