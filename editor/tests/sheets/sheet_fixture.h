#pragma once
// An editor with a project over a real recording, driven frame by frame
// headless, in a home folder of its own; the export thread's wake-ups are
// counted so tests wait on them, never on the clock.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/sheets/editor_sheets.h"
#include "ui-kit/testing/script.h"

namespace palvoro::test {

class SheetFixture : public ::testing::Test {
 protected:
  SheetFixture();
  // The sheets go before the wake-up counter they call, and their runs'
  // jobs, which call it as they report, end first.
  ~SheetFixture() override;

  // A 2-second 320×180 recording saved as the project "Demo" beside it.
  void open_recording_project();
  // One frame of the whole editor.
  void frame();
  // Frames until the export has an answer (each wait ends on the thread's
  // wake-up), at most `limit` of waiting.
  void run_until_export_ends(std::chrono::seconds limit = std::chrono::seconds(120));
  // The same, stopping earlier once the run has written a frame.
  void run_until_frames_come(std::chrono::seconds limit = std::chrono::seconds(120));
  void run_export_while(const std::function<bool()>& keep_going, std::chrono::seconds limit);
  // Frames while `keep_going` holds, each wait ending on a wake-up of the
  // editor's workers, at most `limit` of waiting.
  void frames_while(const std::function<bool()>& keep_going, std::chrono::seconds limit = std::chrono::seconds(60));
  // The sheet state of the editor.
  export_sheet::ExportSheetState& exporting() { return sheets::sheets_of(editor).exporting; }
  // Clicks a button by its label, after two frames that let a new sheet
  // settle; with `and_escape`, Escape is pressed in the frame of the release.
  bool click_button(const std::string& label, bool and_escape = false);
  // The editor's own wake-ups (its choosers and workers) counted like the
  // export thread's.
  void count_editor_wakes();
  bool has_text(std::string_view text) const;
  std::vector<std::string> toast_titles();
  // Writes the last frame as a PNG where the gallery variable says (else
  // into the test folder).
  void picture(const std::string& name);

  TempDir dir{"sheets"};
  ScopedEnv env_home{"HOME", (dir / "home").string()};
  ScopedEnv env_data{"XDG_DATA_HOME", (dir / "data").string()};
  ScopedEnv env_cache{"XDG_CACHE_HOME", (dir / "cache").string()};
  ui_kit::testing::Script script;
  Editor editor{EditorOptions{}};
  ui::WindowFrame window;
  std::filesystem::path project_folder;

  std::mutex mutex;
  std::condition_variable woken;
  std::uint64_t wakes = 0;
};

}  // namespace palvoro::test
