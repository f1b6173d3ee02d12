#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "base/src/fsutil.h"
#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/commands/guard.h"
#include "editor/src/session/opening.h"
#include "editor/src/session/saving.h"
#include "editor/src/state/edits/marker_edits.h"
#include "project/src/document.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "editor/tests/state/held_save.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

class EditorSheetsTest : public SheetFixture {
 protected:
  void SetUp() override { open_recording_project(); }
  // The Trash move of `request` and how it ended, with the frames that take
  // in a save written first behind the window.
  sheets::TrashOutcome trash(const sheets::TrashSheet& request) {
    count_editor_wakes();
    std::optional<sheets::TrashOutcome> outcome;
    sheets::trash_project(editor, request, [&](const sheets::TrashOutcome& o) { outcome = o; });
    frames_while([&] { return !outcome; });
    return outcome.value_or(sheets::TrashOutcome{"no answer", std::nullopt});
  }
};

// A quick export asked for into a folder while the share sheet is open (a
// link's): the file goes into that folder, and its progress and outcome show
// over the share sheet; the sheet's own place to save is left as it was.
TEST_F(EditorSheetsTest, AQuickExportIntoAFolderShowsOverTheShareSheet) {
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  frame();
  frame();
  ASSERT_FALSE(sheets::sheets_of(editor).share.is_closed());
  auto& exporting = sheets::sheets_of(editor).exporting;
  const fs::path into = dir / "Recordings" / "Exports";
  exporting.link_folder = into;
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::QuickExport));
  EXPECT_FALSE(exporting.link_folder) << "used once";
  EXPECT_FALSE(exporting.remembered_folder);
  const auto drawn_last = [&](std::string_view a, std::string_view b) {
    std::optional<std::size_t> at_a, at_b;
    const auto& shapes = script.host.shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      if (shapes[i].kind != ui_kit::ShapeKind::Text) continue;
      if (shapes[i].text == a) at_a = i;
      if (shapes[i].text == b) at_b = i;
    }
    return at_a && at_b && *at_a > *at_b;
  };
  frame();
  frame();
  EXPECT_TRUE(drawn_last("Exporting", "Share link")) << "the progress is under the share sheet";
  picture("export-over-share");
  run_until_export_ends();
  frame();
  frame();
  bool written = false;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(into, ec)) written = written || e.path().extension() == ".mp4";
  EXPECT_TRUE(written) << "nothing in " << into;
  EXPECT_TRUE(drawn_last("Done", "Share link")) << "the outcome is under the share sheet";
}

TEST_F(EditorSheetsTest, MoveToTrashTakesTheProjectAndItsOwnRecording) {
  workflow::guard_command(editor, script.host, EditorCommand::menu(MenuCommand::DeleteProject));
  ASSERT_TRUE(editor.trash_request);
  frame();
  frame();
  EXPECT_TRUE(has_text("Move \u201cDemo\u201d to the Trash?"));
  EXPECT_TRUE(has_text("The project and its edits go to the Trash, where you can restore them."));
  picture("editor-trash");
  ASSERT_TRUE(sheets::sheets_of(editor).trash);
  EXPECT_TRUE(sheets::sheets_of(editor).trash->recording) << "the recording beside it is its own";

  ASSERT_TRUE(click_button("Move to Trash"));
  EXPECT_FALSE(editor.project) << "the project closed";
  EXPECT_FALSE(editor.trash_request);
  EXPECT_FALSE(fs::exists(project_folder));
  EXPECT_FALSE(fs::exists(dir / "Demo recording"));
  EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "files" / project_folder.filename()));
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Moved \u201cDemo\u201d to the Trash"), titles.end());
}

// The disk is slow to take the project's files (a save on its way holds the
// writer): the Trash of an edited project writes its edits behind the
// window first, so the frame that confirmed goes on and the project stays
// open meanwhile; it moves, with every edit, and says so in the frame that
// takes the write in.
TEST_F(EditorSheetsTest, TheTrashOfAnEditedProjectWritesItsEditsBehindTheWindowFirst) {
  count_editor_wakes();
  ASSERT_TRUE(edits::add_marker(*editor.project));
  HeldSave slow_disk;
  const auto queued = session::save_in_background(editor, slow_disk.holding());
  ASSERT_TRUE(queued && *queued);
  slow_disk.writer_held.wait();
  // An edit after the one being written.
  editor.project->playhead_ms = 1000;
  ASSERT_TRUE(edits::add_marker(*editor.project));
  ASSERT_TRUE(editor.project->dirty);
  editor.trash_request = project_folder;
  ASSERT_TRUE(click_button("Move to Trash"));
  frame();
  EXPECT_TRUE(editor.project) << "the project went before its edits were on disk";
  EXPECT_TRUE(fs::exists(project_folder));
  EXPECT_FALSE(editor.trash_request);

  slow_disk.let_go();
  frames_while([&] { return editor.project.has_value(); });
  EXPECT_FALSE(editor.project);
  EXPECT_FALSE(fs::exists(project_folder));
  auto trashed = Project::load(dir / "data" / "Trash" / "files" / project_folder.filename());
  ASSERT_TRUE(trashed) << trashed.error().to_string();
  EXPECT_EQ(trashed->markers.size(), 2u) << "an edit stayed behind";
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Moved \u201cDemo\u201d to the Trash"), titles.end());
}

// The Trash is asked for again while its save is written (the person
// presses it twice, an agent asks too): the project moves once, and every
// caller hears that it moved, none that it couldn't.
TEST_F(EditorSheetsTest, TheTrashAskedAgainWhileItsSaveIsWrittenMovesOnceAndAnswersAll) {
  count_editor_wakes();
  ASSERT_TRUE(edits::add_marker(*editor.project));
  HeldSave slow_disk;
  const auto queued = session::save_in_background(editor, slow_disk.holding());
  ASSERT_TRUE(queued && *queued);
  slow_disk.writer_held.wait();
  editor.project->playhead_ms = 1000;
  ASSERT_TRUE(edits::add_marker(*editor.project));
  std::vector<std::optional<sheets::TrashOutcome>> outcomes(3);
  for (auto& outcome : outcomes)
    sheets::trash_project(editor, sheets::trash_sheet_for(project_folder),
                          [&outcome](const sheets::TrashOutcome& o) { outcome = o; });
  frame();
  EXPECT_TRUE(editor.project) << "the project went before its edits were on disk";
  for (const auto& outcome : outcomes) EXPECT_FALSE(outcome) << "answered before the save was written";

  slow_disk.let_go();
  const auto all_answered = [&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.has_value(); });
  };
  frames_while([&] { return !all_answered(); });
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failed) << outcome->title << ": " << outcome->detail.value_or("");
    EXPECT_EQ(outcome->title, "Moved \u201cDemo\u201d to the Trash");
  }
  EXPECT_FALSE(editor.project);
  auto trashed = Project::load(dir / "data" / "Trash" / "files" / project_folder.filename());
  ASSERT_TRUE(trashed) << trashed.error().to_string();
  EXPECT_EQ(trashed->markers.size(), 2u);
  frame();
  for (const std::string& title : toast_titles())
    EXPECT_EQ(title.find("Couldn\u2019t move"), std::string::npos) << title;
}

// The project is closed (another opened in its place) while its writer is
// still writing, a slow disk holding it: the frame that closes it goes on
// without waiting for the writer, which writes every save it was given
// behind the window; opened again meanwhile, the project is read once those
// writes are on disk, with every edit.
TEST_F(EditorSheetsTest, AProjectClosedWhileItsWriterWritesNeverHoldsTheWindowAndKeepsItsEdits) {
  count_editor_wakes();
  auto other = EditorState::open(dir / "Demo recording");
  ASSERT_TRUE(other) << other.error().to_string();
  const auto other_folder = other->save_to(dir / "Other");
  ASSERT_TRUE(other_folder) << other_folder.error().to_string();
  ASSERT_TRUE(edits::add_marker(*editor.project));
  HeldSave slow_disk;
  // Bounded, so that a close that waits for the writer fails here rather
  // than hanging.
  auto held_too_long = std::make_shared<std::atomic<bool>>(false);
  const auto queued = session::save_in_background(
      editor, [held = slow_disk.held, entered = slow_disk.entered, held_too_long](const Status&) {
        entered->set_value();
        if (held.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) held_too_long->store(true);
      });
  ASSERT_TRUE(queued && *queued);
  slow_disk.writer_held.wait();
  // An edit saved after the one being written: it waits behind it.
  editor.project->playhead_ms = 1000;
  ASSERT_TRUE(edits::add_marker(*editor.project));
  const auto behind = session::save_in_background(editor, {});
  ASSERT_TRUE(behind && *behind);

  const auto open_folder = [&] { return editor.project ? editor.project->folder : std::nullopt; };
  session::open_path(editor, *other_folder);
  frames_while([&] { return open_folder() != *other_folder; });
  ASSERT_EQ(open_folder(), *other_folder);
  EXPECT_FALSE(held_too_long->load()) << "closing the project waited for its writer";

  // Opened again while its writes are held: read once they are on disk.
  session::open_path(editor, project_folder);
  frame();
  EXPECT_EQ(open_folder(), *other_folder) << "read before its writes were on disk";
  slow_disk.let_go();
  frames_while([&] { return open_folder() != project_folder; });
  ASSERT_EQ(open_folder(), project_folder);
  EXPECT_EQ(editor.project->project.markers.size(), 2u) << "an edit written after the close is missing";
  auto saved = Project::load(project_folder);
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_EQ(saved->markers.size(), 2u);
  EXPECT_FALSE(held_too_long->load());
}

// The editor's Trash sheet reads the same analysis as the home screen's:
// a recording another project plays stays, and the sheet says so.
TEST_F(EditorSheetsTest, TheTrashSheetSaysARecordingAnotherProjectUsesStays) {
  const fs::path recording = dir / "Demo recording";
  auto other = EditorState::open(recording);
  ASSERT_TRUE(other) << other.error().to_string();
  auto saved = other->save_to(dir / "Other");
  ASSERT_TRUE(saved) << saved.error().to_string();
  editor.trash_request = project_folder;
  frame();
  frame();
  EXPECT_TRUE(script.host.find_access("Its recording stays: \u201cOther\u201d also uses it."));
  EXPECT_FALSE(has_text("Also move its recording to the Trash"));
  ASSERT_TRUE(sheets::sheets_of(editor).trash);
  EXPECT_FALSE(sheets::sheets_of(editor).trash->recording);
  ASSERT_TRUE(click_button("Move to Trash"));
  EXPECT_FALSE(fs::exists(project_folder));
  EXPECT_TRUE(fs::is_directory(recording));
  EXPECT_TRUE(EditorState::open(*saved)) << "the other project still plays its footage";
}

// The editor marks its own open project in use, and lets go of that mark to
// move it to the Trash; a mark held by another activity still refuses the
// move, the project stays open and marked, and the message ends in a
// sentence before "It stays open.".
TEST_F(EditorSheetsTest, TheOpenProjectIsMarkedInUseAndItsOwnMarkNeverRefusesItsTrash) {
  editor.follow_open_mark();
  EXPECT_TRUE(home::is_project_busy(project_folder));
  {
    auto other = busy_projects::mark(project_folder);
    const auto o = trash(sheets::trash_sheet_for(project_folder));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.title, "Couldn\u2019t move the project to the Trash");
    EXPECT_EQ(o.detail, std::optional<std::string>("\u201cDemo\u201d is open; close it first. It stays open."));
    EXPECT_TRUE(editor.project);
    EXPECT_TRUE(fs::exists(project_folder));
  }
  EXPECT_TRUE(home::is_project_busy(project_folder)) << "the editor's own mark came back";
  const auto o = trash(sheets::trash_sheet_for(project_folder));
  EXPECT_FALSE(o.failed) << o.title << ": " << o.detail.value_or("");
  EXPECT_FALSE(editor.project);
  EXPECT_FALSE(fs::exists(project_folder));
  editor.follow_open_mark();
  EXPECT_FALSE(home::is_project_busy(project_folder));
}

TEST_F(EditorSheetsTest, CancellingTheTrashChangesNothing) {
  editor.trash_request = project_folder;
  frame();
  ASSERT_TRUE(click_button("Cancel"));
  EXPECT_FALSE(editor.trash_request);
  EXPECT_TRUE(editor.project);
  EXPECT_TRUE(fs::exists(project_folder));
  // With the sheet gone, shortcuts and drops reach the editor again.
  EXPECT_FALSE(sheets::any_open(editor));
}

TEST_F(EditorSheetsTest, ASaveThatFailsFirstStopsTheTrashMove) {
  editor.project->dirty = true;
  fs::remove_all(project_folder);
  fsutil::write_atomic(project_folder, std::string("a file in its place"));
  const auto o = trash(sheets::TrashSheet{project_folder, std::nullopt, false, {}});
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.title, "Couldn\u2019t save the project, so it stays open");
  EXPECT_EQ(o.level, 4);
  EXPECT_TRUE(editor.project);
  EXPECT_TRUE(fs::exists(project_folder));
}

TEST_F(EditorSheetsTest, UnsavedChangesWordingAndAnswers) {
  const fs::path other = dir / "Other.palvoro";
  struct Case {
    bool has_folder;
    const char* title;
    const char* subtitle;
    const char* save;
  };
  const Case cases[] = {
      {true, "Save changes to \u201cDemo\u201d?", "Saving failed, so \u201cOther.palvoro\u201d isn\u2019t open yet. Unsaved edits are lost if you don\u2019t save.",
       "Try again"},
      {false, "Save changes to \u201cDemo recording\u201d?", "This recording has no project yet. Save it before opening \u201cOther.palvoro\u201d, or its edits are lost.",
       "Save\u2026"},
  };
  for (const Case& c : cases) {
    std::optional<fs::path> folder = editor.project->folder;
    if (!c.has_folder) editor.project->folder.reset();
    const auto t = sheets::unsaved_texts(editor, sheets::UnsavedRequest{other, std::nullopt});
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.subtitle, c.subtitle);
    EXPECT_EQ(t.save, c.save);
    editor.project->folder = folder;
  }
}

TEST_F(EditorSheetsTest, AnOpenThatCannotSaveAsksAndDontSaveOpensAnyway) {
  // The other project to open.
  const fs::path other = dir / "Other recording";
  fs::copy(dir / "Demo recording", other, fs::copy_options::recursive);

  editor.project->folder.reset();  // a recording without a project
  editor.project->dirty = true;
  sheets::open_with_unsaved_check(editor, other);
  ASSERT_TRUE(sheets::sheets_of(editor).unsaved);
  frame();
  EXPECT_TRUE(has_text("Save changes to \u201cDemo recording\u201d?"));
  EXPECT_TRUE(has_text("This recording has no project yet."));
  picture("editor-unsaved");
  {
    // Right to left: the main button at the right edge, Cancel beside it,
    // "Don't save" alone at the left end.
    frame();
    std::map<std::string, ui_kit::Rect> at;
    for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button)) at[n->label] = n->rect;
    ASSERT_TRUE(at.count("Save\u2026") && at.count("Cancel") && at.count("Don\u2019t save"));
    EXPECT_LT(at["Cancel"].max.x, at["Save\u2026"].min.x);
    EXPECT_LT(at["Don\u2019t save"].max.x + 100, at["Cancel"].min.x) << "a gap between the ends";
    const ui_kit::Rect footer_left = at["Don\u2019t save"];
    EXPECT_NEAR(footer_left.center().y, at["Cancel"].center().y, 1);
    // The sheet is 460 wide and centred: its left end is that far from the right button's right edge.
    EXPECT_LT(at["Save\u2026"].max.x - footer_left.min.x, 460);
    EXPECT_GT(at["Save\u2026"].max.x - footer_left.min.x, 400);
  }
  // Escape closes the sheet and opens nothing.
  script.in.keys.push_back({ui_kit::Key::Escape});
  frame();
  EXPECT_FALSE(sheets::sheets_of(editor).unsaved);
  EXPECT_EQ(editor.project->name(), "Demo recording");

  count_editor_wakes();
  sheets::open_with_unsaved_check(editor, other);
  ASSERT_TRUE(click_button("Don\u2019t save"));
  EXPECT_FALSE(sheets::sheets_of(editor).unsaved);
  // The other project is read behind the window and opens a frame later.
  frames_while([&] { return editor.project && editor.project->name() == "Demo recording"; });
  ASSERT_TRUE(editor.project);
  EXPECT_EQ(editor.project->name(), "Other recording");
}

// Opening another project while the open one cannot be saved: the sheet
// says why in plain words, and once a save goes through (here the folder
// takes files again) the other project opens.
TEST_F(EditorSheetsTest, AFailedSaveIsSaidPlainlyAndALaterSaveLetsTheOtherOpen) {
  const auto refusing = folder_refusing_files(dir.path());
  if (!refusing) GTEST_SKIP() << "no folder here refuses this user's files";
  const fs::path other = dir / "Other recording";
  fs::copy(dir / "Demo recording", other, fs::copy_options::recursive);
  const std::optional<fs::path> good = editor.project->folder;
  editor.project->folder = *refusing;
  editor.project->dirty = true;
  count_editor_wakes();
  sheets::open_with_unsaved_check(editor, other);
  // The save is written behind the window; its failure asks.
  frames_while([&] { return !sheets::sheets_of(editor).unsaved.has_value(); });
  ASSERT_TRUE(sheets::sheets_of(editor).unsaved);
  ASSERT_TRUE(sheets::sheets_of(editor).unsaved->detail);
  const std::string detail = *sheets::sheets_of(editor).unsaved->detail;
  EXPECT_NE(detail.find("can\u2019t be written to"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("os error"), std::string::npos) << detail;
  frame();
  EXPECT_TRUE(has_text("can\u2019t be written to"));
  picture("editor-unsaved-refused");
  // Try again into the same folder: still refused, still in plain words.
  ASSERT_TRUE(click_button("Try again"));
  ASSERT_TRUE(sheets::sheets_of(editor).unsaved);
  EXPECT_EQ(sheets::sheets_of(editor).unsaved->detail.value_or("").find("os error"), std::string::npos);
  // A save that goes through meanwhile ends the question.
  editor.project->folder = good;
  ASSERT_TRUE(editor.project->save());
  frames_while([&] { return editor.project && editor.project->name() != "Other recording"; });
  EXPECT_FALSE(sheets::sheets_of(editor).unsaved);
  ASSERT_TRUE(editor.project);
  EXPECT_EQ(editor.project->name(), "Other recording");
}

TEST_F(EditorSheetsTest, AProjectWithAFolderIsSavedAndOpensWithoutAsking) {
  const fs::path other = dir / "Other recording";
  fs::copy(dir / "Demo recording", other, fs::copy_options::recursive);
  editor.project->dirty = true;
  count_editor_wakes();
  sheets::open_with_unsaved_check(editor, other);
  // Saved, then read, behind the window: the window holds for neither.
  const std::string before = editor.project->name();
  EXPECT_NE(before, "Other recording");
  frames_while([&] { return editor.project && editor.project->name() != "Other recording"; });
  EXPECT_FALSE(sheets::sheets_of(editor).unsaved);
  EXPECT_EQ(editor.project->name(), "Other recording");
}

TEST_F(EditorSheetsTest, SaveAsksForAFolderKeepsTheQuestionAndOpensTheOtherOnceSaved) {
  const fs::path other = dir / "Other recording";
  fs::copy(dir / "Demo recording", other, fs::copy_options::recursive);
  const fs::path chosen = dir / "Saved.palvoro";
  // A folder chooser that answers only when the test lets it.
  std::mutex gate;
  std::condition_variable opened;
  bool release = false;
  choosers::set_backend([&](const choosers::ChooserRequest&, const std::atomic<bool>& stop) -> choosers::ChosenPaths {
    std::unique_lock lock(gate);
    while (!release && !stop) opened.wait_for(lock, std::chrono::milliseconds(50));
    return std::vector<fs::path>{chosen};
  });
  struct Restore {
    ~Restore() { choosers::set_backend({}); }
  } restore;

  count_editor_wakes();
  editor.project->folder.reset();
  editor.project->dirty = true;
  sheets::open_with_unsaved_check(editor, other);
  ASSERT_TRUE(click_button("Save\u2026", true)) << "Escape in the same frame: the save wins";
  ASSERT_TRUE(sheets::sheets_of(editor).unsaved) << "the question waits for the folder";
  EXPECT_TRUE(sheets::sheets_of(editor).unsaved->choosing);
  ASSERT_TRUE(editor.file_choice);
  EXPECT_EQ(editor.project->name(), "Demo recording");
  frame();
  picture("editor-unsaved-choosing");

  {
    std::lock_guard lock(gate);
    release = true;
  }
  opened.notify_all();
  frames_while([&] { return editor.project && editor.project->name() != "Other recording"; });
  EXPECT_FALSE(sheets::sheets_of(editor).unsaved);
  ASSERT_TRUE(editor.project);
  EXPECT_EQ(editor.project->name(), "Other recording") << "saved, then the other project opened";
  EXPECT_TRUE(fs::exists(chosen));
}

TEST_F(EditorSheetsTest, AClickOnMoveToTrashWithEscapeInTheSameFrameMovesNothing) {
  editor.trash_request = project_folder;
  ASSERT_TRUE(click_button("Move to Trash", true));
  EXPECT_FALSE(editor.trash_request);
  EXPECT_TRUE(editor.project);
  EXPECT_TRUE(fs::exists(project_folder));
}

}  // namespace
}  // namespace palvoro::test
