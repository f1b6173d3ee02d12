// The current frame as a PNG: its name, its folder, free names while other
// exports hold the first ones, and nothing started while an export runs.

#include "editor/src/frame_export/frame_export.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "editor/src/commands/guard.h"
#include "editor/src/frame/clipboard.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/sheets/sheet_fixture.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

TEST(FrameExportNames, TheNameCarriesTheTimeToTheMillisecond) {
  // 65250 ms is 1 minute, 5 seconds and 250 ms. Minutes are not carried into hours, so 3600001 ms
  // reads 60m00.001s, and a negative time counts as zero.
  const std::pair<std::int64_t, std::string> cases[] = {
      {65250, "Demo frame 1m05.250s"},
      {0, "Demo frame 0m00.000s"},
      {-40, "Demo frame 0m00.000s"},
      {3600001, "Demo frame 60m00.001s"},
      {59999, "Demo frame 0m59.999s"},
  };
  for (const auto& [ms, name] : cases) EXPECT_EQ(frame_export::file_stem("Demo", ms), name) << ms;
}

TEST(FrameExportNames, ThePictureIsAtMost2160PixelsHigh) {
  // The limit is on the height, while the result is the shorter side. A 2160x3840 portrait picture
  // is scaled by 2160/3840 = 0.5625, which makes its width 2160 * 0.5625 = 1215. 1080x1920 is
  // already low enough and keeps 1080.
  const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> cases[] = {
      {1920, 1080, 1080}, {3840, 2160, 2160}, {7680, 4320, 2160}, {1080, 1920, 1080}, {2160, 3840, 1215},
  };
  for (const auto& [w, h, side] : cases) EXPECT_EQ(frame_export::still_short_side(w, h), side) << w << "x" << h;
}

// The steps go down the order of choice: a project folder wins over the recording's, and with
// neither the current directory is used.
TEST(FrameExportNames, ThePictureGoesBesideTheProjectElseBesideItsRecording) {
  EditorState state;
  state.recording.folder = "/videos/takes/Demo recording";
  EXPECT_EQ(frame_export::output_folder(state), fs::path("/videos/takes"));
  state.folder = "/videos/projects/Demo.palvoro";
  EXPECT_EQ(frame_export::output_folder(state), fs::path("/videos/projects"));
  state.folder.reset();
  state.recording.folder.clear();
  EXPECT_EQ(frame_export::output_folder(state), fs::current_path());
}

class FrameExportTest : public SheetFixture {
 protected:
  FrameExportTest() {
    // Wake-ups can come from an export's thread, hence the mutex. Counting them lets a waiter
    // notice one that came before it began to wait.
    editor.wake = [this] {
      std::lock_guard lock(frame_mutex);
      ++frame_wakes;
      frame_woken.notify_all();
    };
  }
  void run_command() { workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ExportFrame)); }
  // Frames until no frame export runs; each wait ends on a thread's wake-up.
  void run_until_written() {
    // One deadline for the whole loop, not a fresh one for each wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard lock(frame_mutex);
        // Read before the frame is drawn: a wake-up during the frame then makes the count differ,
        // and the wait below returns at once instead of missing it. The lock is dropped before
        // drawing because the wake callback takes the same mutex.
        seen = frame_wakes;
      }
      frame();
      if (!editor.frame_exports || editor.frame_exports->running.empty()) return;
      std::unique_lock lock(frame_mutex);
      // A failed assertion here leaves only this helper; the calling test goes on.
      ASSERT_TRUE(frame_woken.wait_until(lock, deadline, [&] { return frame_wakes != seen; }))
          << "no frame export ended";
    }
  }

  std::mutex frame_mutex;
  std::condition_variable frame_woken;
  std::uint64_t frame_wakes = 0;
};

TEST_F(FrameExportTest, PicturesTakeFreeNamesBesideTheProjectAtTheOutputSize) {
  open_recording_project();
  frame();
  // The fraction of a millisecond is dropped from the name: 1250.4 gives 0m01.250s.
  editor.project->playhead_ms = 1250.4;
  const fs::path folder = project_folder.parent_path();
  // Takes the plain name, so the first export has to move on to "2". That file is not on disk when
  // the second command picks its name, so "3" shows that names held by running exports count too.
  test::write_text(folder / "Demo frame 0m01.250s.png", "someone else's");

  // Two presses in a row: the second cannot take the name the first writes.
  run_command();
  run_command();
  ASSERT_TRUE(editor.frame_exports);
  // Checked before another frame is drawn, while both exports are still listed.
  ASSERT_EQ(editor.frame_exports->running.size(), 2u);
  EXPECT_EQ(editor.frame_exports->running[0].path, folder / "Demo frame 0m01.250s 2.png");
  EXPECT_EQ(editor.frame_exports->running[1].path, folder / "Demo frame 0m01.250s 3.png");
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Exporting the current frame\u2026"), titles.end());

  run_until_written();
  for (const char* name : {"Demo frame 0m01.250s 2.png", "Demo frame 0m01.250s 3.png"}) {
    const std::string bytes = test::read_text(folder / name);
    auto picture = frame::picture_from_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->width, 320u);
    EXPECT_EQ(picture->height, 180u);
  }
  // The file that was there first must keep its content.
  EXPECT_EQ(test::read_text(folder / "Demo frame 0m01.250s.png"), "someone else's");
  // No partial file is left beside them.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
  frame();
  const auto after = toast_titles();
  EXPECT_EQ(std::count(after.begin(), after.end(), "Frame exported"), 2);
}

TEST_F(FrameExportTest, NothingStartsWhileAnExportRuns) {
  open_recording_project();
  frame();
  // Only the flag is set; no real export is needed to hold the command back.
  editor.export_running = true;
  run_command();
  // Either state will do: the list of exports was never made, or it is empty.
  EXPECT_TRUE(!editor.frame_exports || editor.frame_exports->running.empty());
}

TEST_F(FrameExportTest, AFolderThatCannotBeWrittenIsToldAndLeavesNothing) {
  open_recording_project();
  frame();
  editor.project->folder = dir / "gone" / "Demo.palvoro";  // its folder was taken away
  run_command();
  run_until_written();
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Couldn\u2019t export the frame"), titles.end());
  // The failed export must not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_TRUE(editor.frame_exports->running.empty()) << "the name is free again";
}

}  // namespace
}  // namespace palvoro::test
