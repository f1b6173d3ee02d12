// A video chosen or dropped on the editor runs the import job, shows its
// sheet, and lands in the open project as one new part (one undo step).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "compositor/testing/export_fixture.h"  // run_command
#include "compositor/testing/scene_fixture.h"
#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/frame/file_choice.h"
#include "editor/src/frame/imports.h"
#include "editor/tests/frame/recorded_project_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"
#include "editor/src/session/file_choice.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using choosers::ChooserRequest;
using choosers::ChosenPaths;

// Adds videos to a recorded project by running real frames, so the chooser's answer, the import
// job and the reread of the recording happen as they do in the editor.
class AddVideoJob : public RecordedProjectFixture {
 protected:
  static fs::path make_video(const fs::path& path, double seconds) {
    fs::create_directories(path.parent_path());
    // With only errors logged and the error stream joined to the output, an empty result means
    // ffmpeg succeeded. The path is quoted because file names here contain spaces.
    EXPECT_EQ(run_command("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t " + std::to_string(seconds) +
                          " -pix_fmt yuv420p '" + path.string() + "' 2>&1"),
              "");
    return path;
  }

  // Frames until the import slot is free again. Whether the sheet showed
  // on a frame is kept.
  void run_import() {
    // A chosen file first waits in file_choice and only then becomes an import_job, so waiting for
    // the job alone could end before it started.
    frames_while([&] { return editor.import_job || editor.file_choice; },
                 [&] { if (editor.import_job) sheet_seen = true; });
  }

  std::size_t sessions() const { return editor.project->recording.sessions.size(); }

  // Set by run_import and never cleared there, so a test with several cases resets it before each
  // one.
  bool sheet_seen = false;
};

TEST_F(AddVideoJob, AChosenOrDroppedVideoBecomesOneNewPartUndoneInOneStep) {
  const fs::path video = make_video(dir / "in" / "Clip one.mp4", 1);
  struct Case {
    const char* name;
    bool dropped;
  } cases[] = {{"chosen", false}, {"dropped", true}};
  // Both cases work on the same project, so the counts to compare with are taken afresh in each.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t slices_before = editor.project->project.slices.size();
    const double length_before = editor.project->length_ms();
    const std::size_t sessions_before = sessions();
    // The levels are measured in the background. Without this wait, an earlier measurement that
    // finishes late could raise the generation and pass for that of the new take.
    editor.project->wait_for_waveform();
    const auto levels_before = editor.project->waveform.generation;
    // Declared outside the branch so that the chooser lives through run_import, where its answer
    // is collected.
    std::optional<ScriptedChooser> chooser;
    sheet_seen = false;
    if (c.dropped) {
      ui_kit::FrameInput in;
      in.dropped_files = {video.string()};
      frame(in);
      // A short video may be read before the next frame: the frame that
      // started the job counts.
      if (editor.import_job) sheet_seen = true;
    } else {
      chooser.emplace(ChosenPaths(std::vector<fs::path>{video}));
      ASSERT_TRUE(session::ask_video_to_add(editor));
    }
    run_import();
    EXPECT_TRUE(sheet_seen) << "the import sheet showed while the job ran";
    EXPECT_FALSE(editor.import_running);
    ASSERT_EQ(sessions(), sessions_before + 1) << "the recording was read again with the new take";
    EXPECT_EQ(editor.project->project.slices.size(), slices_before + 1);
    // The clip adds 1000 ms. At 10 frames per second one frame is 100 ms, so the tolerance covers
    // a difference of one frame.
    EXPECT_NEAR(editor.project->length_ms(), length_before + 1000, 150);
    editor.project->wait_for_waveform();
    EXPECT_GT(editor.project->waveform.generation, levels_before) << "the new take's levels were measured";
    const auto titles = toast_titles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Added \u201cClip one.mp4\u201d");
    ASSERT_FALSE(editor.undo_toasts.empty()) << "the toast's Undo button is bound to the new step";
    EXPECT_EQ(editor.undo_toasts.back().second, editor.project->journal.head_id());

    // One step back gives the timeline as it was.
    ASSERT_TRUE(editor.project->undo());
    EXPECT_EQ(editor.project->project.slices.size(), slices_before);
    EXPECT_NEAR(editor.project->length_ms(), length_before, 1);
    // Puts the part back, so the next case starts from a timeline that already holds one added
    // video.
    ASSERT_TRUE(editor.project->redo());
  }
}

TEST_F(AddVideoJob, StoppedFailedAndRefusedAddsChangeNothingAndFreeTheSlot) {
  const fs::path video = make_video(dir / "in" / "Long.mp4", 3);
  test::write_text(dir / "in" / "broken.mp4", "not a video");
  // Taken once for all the cases, since none of them may change the project.
  const std::size_t slices_before = editor.project->project.slices.size();
  const std::size_t sessions_before = sessions();

  struct Case {
    const char* name;
    fs::path file;
    bool cancel;
    std::string toast;
  } cases[] = {
      {"cancelled from the sheet", video, true, "Stopped: the video wasn\u2019t added"},
      {"a file that is no video inside", dir / "in" / "broken.mp4", false, "Couldn\u2019t add the video"},
      {"not a video by its name", dir / "in" / "notes.txt", false, "That isn\u2019t a video Palvoro can add"},
  };
  // The file does exist, so it is turned down for its name and not for being missing.
  test::write_text(dir / "in" / "notes.txt", "text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{c.file}));
    // Asking succeeds in all the cases, even for the text file: the file is judged only once the
    // chooser has answered.
    ASSERT_TRUE(session::ask_video_to_add(editor));
    if (c.cancel) {
      // The answer comes in and the job starts; the sheet's Cancel stops it.
      for (int i = 0; i < 2000 && !editor.import_job; ++i) {
        frame();
        if (!editor.file_choice) break;
        wait_for_wake(std::chrono::milliseconds(50));
      }
      ASSERT_TRUE(editor.import_job);
      // This only asks the job to stop. The job stays in its slot until the frames in run_import
      // have seen it end, which is why the slot is checked after that call.
      editor.import_job->cancel.cancel();
      editor.import_job->cancelling = true;
    }
    run_import();
    EXPECT_FALSE(editor.import_running);
    EXPECT_FALSE(editor.import_job);
    const auto titles = toast_titles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), c.toast);
    EXPECT_EQ(editor.project->project.slices.size(), slices_before);
    EXPECT_EQ(sessions(), sessions_before);
    // Read again from disk, because the session count above comes from the recording held in
    // memory and would not show a take left behind in the files.
    auto meta = Metadata::read(editor.project->project.recording);
    ASSERT_TRUE(meta) << meta.error().to_string();
    EXPECT_EQ(meta->sessions.size(), sessions_before) << "nothing was added to the recording on disk";
  }
}

// An empty path has no file name to quote, so the title falls back to the general wording.
TEST(AddedVideoTitle, NamesTheFileOrSaysTheVideo) {
  EXPECT_EQ(frame::added_video_title("/a/b/Tour.mov"), "Added \u201cTour.mov\u201d");
  EXPECT_EQ(frame::added_video_title(""), "Added the video");
}

}  // namespace
}  // namespace palvoro::test
