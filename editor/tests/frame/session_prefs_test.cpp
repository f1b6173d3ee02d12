#include "editor/src/frame/session_prefs.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/export/export_settings.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/editor_sheets.h"

namespace palvoro {
namespace {

class SessionPrefsTest : public test::TempDirTest {
 protected:
  void TearDown() override { editor::cache_in_project_flag().store(false); }
  std::filesystem::path prefs_file() const { return path("editor-preferences.json"); }
};

// A new editor takes the saved preferences, the cache flag and the
// remembered export settings, and the sheet writes back to that same file.
TEST_F(SessionPrefsTest, ANewEditorTakesWhatWasSaved) {
  test::write_text(prefs_file(), R"({"autosave": false, "cacheInProject": true})");
  exporting::Remembered saved;
  saved.mp4.fps = 24;
  saved.mp4.height = 720;
  ASSERT_TRUE(exporting::save(path("export-settings.json"), saved));
  Editor e{EditorOptions{}};
  frame::reload_prefs(e, prefs_file());
  EXPECT_FALSE(e.prefs.autosave);
  EXPECT_TRUE(e.prefs_loaded);
  EXPECT_TRUE(editor::cache_in_project_flag().load());
  const auto& exporting = sheets::sheets_of(e).exporting;
  EXPECT_EQ(exporting.mp4.fps, 24u);
  EXPECT_EQ(exporting.mp4.height, 720u);
  EXPECT_EQ(exporting.settings_file, path("export-settings.json"));
}

// Missing or unreadable files give the defaults; the export settings are
// still remembered beside the preferences.
TEST_F(SessionPrefsTest, MissingOrBrokenFilesGiveTheDefaults) {
  for (const bool broken : {false, true}) {
    if (broken) {
      test::write_text(prefs_file(), "{not json");
      test::write_text(path("export-settings.json"), "[1, 2");
    }
    editor::cache_in_project_flag().store(true);
    Editor e{EditorOptions{}};
    frame::reload_prefs(e, prefs_file());
    EXPECT_EQ(e.prefs.current(), editor::EditorPrefs{}) << broken;
    EXPECT_FALSE(editor::cache_in_project_flag().load()) << broken;
    const auto& exporting = sheets::sheets_of(e).exporting;
    EXPECT_EQ(exporting.mp4, export_sheet::ExportSheetState{}.mp4) << broken;
    EXPECT_EQ(exporting.settings_file, path("export-settings.json")) << broken;
  }
}

// Once the export sheet has been used in this editor, preparing it again
// keeps what the person set there.
TEST_F(SessionPrefsTest, AnExportSheetInUseIsKept) {
  exporting::Remembered saved;
  saved.mp4.fps = 24;
  ASSERT_TRUE(exporting::save(path("export-settings.json"), saved));
  Editor e{EditorOptions{}};
  frame::reload_prefs(e, prefs_file());
  sheets::sheets_of(e).exporting.mp4.fps = 50;
  frame::reload_prefs(e, prefs_file());
  EXPECT_EQ(sheets::sheets_of(e).exporting.mp4.fps, 50u);
}

}  // namespace
}  // namespace palvoro
