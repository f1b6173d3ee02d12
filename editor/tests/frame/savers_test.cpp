// Effects, toast buttons and the timed savers, on an editor with a saved
// project and a clock moved by hand.
#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "editor/src/commands/guard.h"
#include "editor/src/frame/effects.h"
#include "editor/src/session/saving.h"
#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/held_save.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::test {

std::vector<std::string> FrameFixture::toast_titles() {
  std::vector<std::string> out;
  if (auto* q = host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts")))
    for (const auto& e : q->entries) out.push_back(e.toast.title);
  return out;
}

namespace {

using namespace std::chrono_literals;

class Savers : public FrameFixture {
 protected:
  // The autosave writes on the project's writer: waits for what it queued to
  // be on disk (or to fail), then a frame takes in how it went.
  void written_out() {
    if (editor.project && editor.project->writer) editor.project->writer->drain();
    frame();
  }
};

TEST_F(Savers, AutosaveWaitsForOneIdleSecondAndNeverWhileAButtonIsHeld) {
  open_project();
  frame();
  // A drag of three seconds that edits as it goes: no save while the button
  // is down.
  ui_kit::FrameInput held;
  held.primary_down = true;
  held.pointer = {300, 300};
  for (int i = 0; i < 30; ++i) {
    advance(100ms);
    frame(held);
    editor.project->set_playhead_clamped(100.0 * i);  // one spot holds one marker
    edits::add_marker(*editor.project);
  }
  ASSERT_TRUE(editor.project->dirty);
  EXPECT_TRUE(editor.project->dirty);
  frame();  // released
  advance(900ms);
  frame();
  EXPECT_TRUE(editor.project->dirty) << "saved before the idle second passed";
  ASSERT_TRUE(host.repaint_after());
  advance(200ms);
  frame();
  EXPECT_TRUE(editor.project->dirty) << "counted as saved before the writer said it was on disk";
  written_out();
  EXPECT_FALSE(editor.project->dirty);
  const auto requests = editor.take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, RequestKind::ProjectSaved);
}

TEST_F(Savers, FailingAutosaveShowsOneToastRetriesOnScheduleThenSaysSavedAgain) {
  open_project();
  frame();
  edits::add_marker(*editor.project);
  // The project folder is replaced by a file.
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  frame();  // the edit is noticed
  advance(1001ms);
  frame();
  written_out();
  EXPECT_EQ(editor.retry_delay, 5s);
  std::vector<std::chrono::milliseconds> delays{editor.retry_delay};
  for (int i = 0; i < 6; ++i) {
    advance(editor.retry_delay - 1ms);
    frame();
    EXPECT_EQ(editor.retry_delay, delays.back()) << "retried before its deadline";
    advance(1ms);
    frame();
    written_out();
    delays.push_back(editor.retry_delay);
  }
  EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 40s, 60s, 60s, 60s}));
  auto titles = toast_titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Autosave failed"), 1);
  EXPECT_TRUE(editor.project->dirty);  // every edit kept

  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  advance(60s);
  frame();
  written_out();
  EXPECT_FALSE(editor.project->dirty);
  frame();  // autosave runs after the queue: its toast shows on the next frame
  titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Saved again"), titles.end());
  EXPECT_EQ(editor.retry_delay, 0ms);
}

// An edit made while the autosave's write is under way is not counted as
// saved when that write lands: the next autosave, a second later, writes it.
TEST_F(Savers, AnEditMadeWhileTheAutosaveWritesIsSavedByTheNextOne) {
  open_project();
  frame();
  edits::add_marker(*editor.project);
  frame();
  advance(1001ms);
  frame();  // the first marker's write is queued
  editor.project->set_playhead_clamped(2000.0);
  edits::add_marker(*editor.project);
  written_out();
  EXPECT_TRUE(editor.project->dirty);
  {
    auto on_disk = Project::open(folder);
    ASSERT_TRUE(on_disk) << on_disk.error().to_string();
    EXPECT_EQ(on_disk->project.markers.size(), 1u);
  }
  advance(1001ms);
  frame();
  written_out();
  EXPECT_FALSE(editor.project->dirty);
  auto on_disk = Project::open(folder);
  ASSERT_TRUE(on_disk) << on_disk.error().to_string();
  EXPECT_EQ(on_disk->project.markers.size(), 2u);
  const auto titles = toast_titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Autosave failed"), 0);
}

// A folder the system refuses to write in: the toast says so in plain
// words, not the system's error text.
TEST_F(Savers, AFailedAutosaveSaysInPlainWordsWhatWentWrong) {
  const auto refusing = folder_refusing_files(dir.path());
  if (!refusing) GTEST_SKIP() << "no folder here refuses this user's files";
  open_project();
  frame();
  edits::add_marker(*editor.project);
  editor.project->folder = *refusing;
  frame();
  advance(1001ms);
  frame();
  written_out();
  frame();
  const auto* q = host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts"));
  ASSERT_TRUE(q);
  std::optional<std::string> detail;
  for (const auto& e : q->entries)
    if (e.toast.title == "Autosave failed") detail = e.toast.detail;
  ASSERT_TRUE(detail);
  EXPECT_NE(detail->find("can\u2019t be written to"), std::string::npos) << *detail;
  EXPECT_EQ(detail->find("os error"), std::string::npos) << *detail;
  EXPECT_NE(detail->find("retrying; Ctrl+S to save now"), std::string::npos) << *detail;
  EXPECT_EQ(detail->find(". \u2014"), std::string::npos) << *detail;
}

// A project folder moved away while the project is open: the toast is a
// sentence that asks for Save As, and no save to the old place is offered.
TEST_F(Savers, AMovedProjectFolderAsksForSaveAsAlone) {
  open_project();
  frame();
  edits::add_marker(*editor.project);
  std::filesystem::rename(folder, dir.path() / "elsewhere");
  frame();
  advance(1001ms);
  frame();
  frame();
  const auto* q = host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts"));
  ASSERT_TRUE(q);
  std::optional<std::string> detail;
  for (const auto& e : q->entries)
    if (e.toast.title == "Autosave failed") detail = e.toast.detail;
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->rfind("The project folder ", 0), 0u) << *detail;
  EXPECT_NE(detail->find("Save As"), std::string::npos) << *detail;
  EXPECT_EQ(detail->find("Ctrl+S"), std::string::npos) << *detail;
  EXPECT_EQ(detail->find("retrying"), std::string::npos) << *detail;
}

TEST_F(Savers, PreferencesAreWrittenOnce400msAfterTheirLastChange) {
  frame();
  editor.prefs.autosave = false;
  editor.mark_prefs_changed();
  advance(300ms);
  frame();
  EXPECT_FALSE(std::filesystem::exists(prefs_file));
  EXPECT_EQ(host.repaint_after(), 0.45);
  advance(200ms);
  frame();
  editor::wait_for_prefs_writes();
  const editor::EditorPrefs written = editor::load_prefs(prefs_file);
  ASSERT_TRUE(std::filesystem::exists(prefs_file));
  EXPECT_FALSE(written.autosave);
}

TEST_F(Savers, TheWindowRectangleIsStoredOnce600msAfterItCameToRest) {
  editor.prefs_loaded = true;
  int stored = 0;
  for (int i = 0; i < 5; ++i) {  // resized every 200 ms
    window.outer = editor::WindowBounds{10, 10, 800 + 10.0f * i, 600};
    advance(200ms);
    frame();
    if (editor.prefs.window == window.outer) ++stored;
  }
  EXPECT_EQ(stored, 0);
  advance(601ms);
  frame();
  EXPECT_EQ(editor.prefs.window, window.outer);
  advance(401ms);
  frame();
  editor::wait_for_prefs_writes();
  const editor::EditorPrefs written = editor::load_prefs(prefs_file);
  ASSERT_TRUE(std::filesystem::exists(prefs_file));
  EXPECT_EQ(written.window, window.outer);
}

// Maximised a moment before quitting: the next start opens maximised over
// the bounds it had before.
TEST_F(Savers, QuittingKeepsTheWindowAsItWasLastSeen) {
  editor.prefs_loaded = true;
  window.outer = editor::WindowBounds{40, 30, 1100, 700};
  frame();
  advance(601ms);
  frame();
  ASSERT_EQ(editor.prefs.window, window.outer);
  editor::WindowBounds maximised = *window.outer;
  maximised.maximized = true;
  window.outer = maximised;
  advance(100ms);
  frame();
  ui::editor_on_exit(editor);
  ASSERT_TRUE(std::filesystem::exists(prefs_file));
  const auto stored = editor::load_prefs(prefs_file).window;
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->maximized);
  EXPECT_EQ(stored->width, 1100);
  EXPECT_EQ(stored->height, 700);
}

TEST_F(Savers, AnUndoToastUndoesOnlyItsOwnStep) {
  open_project();
  frame();
  // An edit with its notice in one frame: the toast is bound to the step.
  edits::add_marker(*editor.project);
  editor.push_effect(EditorEffect::edit_notice("Added a marker"));
  editor.revision_at_frame_start = 0;
  frame::apply_effects(editor, host);
  ASSERT_EQ(editor.undo_toasts.size(), 1u);
  const auto [toast, entry] = editor.undo_toasts.front();
  const std::size_t markers = editor.project->project.markers.size();

  // A newer edit came after it: the button refuses.
  editor.project->seal();
  editor.project->set_playhead_clamped(2000);  // another spot
  edits::add_marker(*editor.project);
  frame::answer_toast_click(editor, host, {"Undo", toast});
  EXPECT_EQ(editor.project->project.markers.size(), markers + 1);
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "Can’t undo that from here");
  EXPECT_TRUE(editor.undo_toasts.empty());
  (void)entry;
}

TEST_F(Savers, ANoticeWithoutAnEditThisFrameShowsNothing) {
  open_project();
  frame();
  editor.push_effect(EditorEffect::edit_notice("Nothing happened"));
  frame();
  EXPECT_TRUE(editor.undo_toasts.empty());
  EXPECT_TRUE(toast_titles().empty());
}

TEST_F(Savers, ANoticeQueuedWhileTheQueueIsAppliedShowsInTheNextFrame) {
  open_project();
  edits::add_mask(*editor.project, 100, 600);
  editor.project->seal();
  frame();
  // The command runs while the queue is applied: its edit lands in this
  // frame, its notice waits for the next one.
  editor.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RemoveMasks)));
  frame::apply_effects(editor, host);
  ASSERT_TRUE(editor.project->project.masks.empty());
  ASSERT_EQ(editor.effects.size(), 1u);
  frame();
  ASSERT_EQ(editor.undo_toasts.size(), 1u);
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Removed 1 mask"), titles.end());
  // A frame later, with no further edit, a new notice still shows nothing.
  editor.push_effect(EditorEffect::edit_notice("Nothing happened"));
  frame();
  EXPECT_EQ(editor.undo_toasts.size(), 1u);
}

TEST_F(Savers, ACommandToastRunsItsCommandWhenClicked) {
  open_project();
  editor.push_effect(EditorEffect::command_toast(ToastLevel::Info, "Loop?", "Loop", EditorCommand::of(CommandTag::Loop)));
  frame();
  ASSERT_EQ(editor.command_toasts.size(), 1u);
  frame::answer_toast_click(editor, host, {"Loop", editor.command_toasts[0].first});
  frame::apply_effects(editor, host);
  EXPECT_TRUE(editor.loop);
  // A click nobody claims is kept for others.
  frame::answer_toast_click(editor, host, {"Other", 999});
  EXPECT_EQ(editor.unclaimed_toast_click, (std::pair<std::string, std::uint64_t>{"Other", 999}));
}

TEST_F(Savers, ExitSavesUnlessASaveDialogIsOpen) {
  open_project();
  edits::add_marker(*editor.project);
  editor.prefs.shortcuts_lane = false;  // changed, not yet written
  editor.save_dialog_open = true;
  ui::editor_on_exit(editor);
  EXPECT_TRUE(editor.project->dirty);
  editor.save_dialog_open = false;
  ui::editor_on_exit(editor);
  EXPECT_FALSE(editor.project->dirty);
  ASSERT_TRUE(std::filesystem::exists(prefs_file));
  EXPECT_FALSE(editor::load_prefs(prefs_file).shortcuts_lane);
}

TEST_F(Savers, TheRequestQueueKeepsTheNewest64) {
  for (int i = 0; i < 65; ++i)
    editor.push_request(EditorRequest{RequestKind::ProjectSaved, std::filesystem::path(std::to_string(i)), {}, {}});
  const auto requests = editor.take_requests();
  ASSERT_EQ(requests.size(), 64u);
  EXPECT_EQ(requests.front().path, std::filesystem::path("1"));
  EXPECT_TRUE(editor.take_requests().empty());
}

TEST_F(Savers, SavingInPlaceRunsThePreSaveHookFirstAndMarksTheProjectSaved) {
  int hooks = 0;
  editor.pre_save = [&]() -> std::optional<std::string> {
    ++hooks;
    return std::nullopt;
  };
  EXPECT_FALSE(session::save_now(editor)) << "no project";
  // A recording never saved as a project: nothing to save in place.
  editor.project.emplace(
      EditorState::make(Project::create("/nonexistent/recording", 4000, {}), LoadedRecording{}, Style::defaults(),
                        std::nullopt));
  EXPECT_FALSE(session::save_now(editor));
  EXPECT_EQ(hooks, 0);

  open_project();
  edits::add_marker(*editor.project);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  editor.pre_save = [&]() -> std::optional<std::string> {
    ++hooks;
    return "the narration could not be written";
  };
  auto st = session::save_now(editor);
  ASSERT_TRUE(st && !*st);
  EXPECT_EQ(st->error().to_string(), "the narration could not be written");
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "written despite the hook's failure";
  EXPECT_TRUE(editor.project->dirty);
  EXPECT_NE(editor.saved_revision, editor.project->edit_revision);
  EXPECT_TRUE(editor.take_requests().empty());

  editor.pre_save = [&]() -> std::optional<std::string> {
    ++hooks;
    return std::nullopt;
  };
  editor.retry_delay = 10s;  // an autosave that failed before
  editor.retry_deadline = clock + 10s;
  st = session::save_now(editor);
  ASSERT_TRUE(st && *st) << st->error().to_string();
  EXPECT_EQ(**st, folder);
  EXPECT_EQ(hooks, 2);
  EXPECT_FALSE(std::filesystem::is_empty(folder));
  EXPECT_FALSE(editor.project->dirty);
  EXPECT_EQ(editor.saved_revision, editor.project->edit_revision);
  EXPECT_EQ(editor.retry_delay, 0ms);
  EXPECT_FALSE(editor.retry_deadline);
  const auto requests = editor.take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, RequestKind::ProjectSaved);
  EXPECT_EQ(requests[0].path, folder);
}

TEST_F(Savers, ASaveIntoANewFolderIsTakenInOrToldAsItsFollowUpAsks) {
  open_project();
  edits::add_marker(*editor.project);
  const std::uint64_t before = editor.saved_revision;
  const Result<std::filesystem::path> failed = fail("the disk is full");
  // Nobody waits on it: logged only.
  session::after_save(editor, failed, {std::nullopt, true});
  EXPECT_TRUE(editor.effects.empty());
  session::after_save(editor, failed);
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "Couldn\u2019t save the project");
  EXPECT_EQ(editor.effects[0].detail, "the disk is full");
  EXPECT_EQ(editor.saved_revision, before);
  EXPECT_TRUE(editor.take_requests().empty());

  const std::filesystem::path other = dir / "other.palvoro";
  session::after_save(editor, Result<std::filesystem::path>(other));
  EXPECT_EQ(editor.saved_revision, editor.project->edit_revision);
  const auto requests = editor.take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, other);
}

// Save As is written on the project's writer after the saves asked for
// before it, and the session moves to the new folder only once its files are
// on disk; one that cannot be made is answered with why, the session as it
// was.
TEST_F(Savers, ASaveAsIsWrittenAfterTheSavesBeforeItAndTakenInOnceOnDisk) {
  open_project();
  edits::add_marker(*editor.project);
  std::optional<Status> in_place;
  auto queued = session::save_in_place(editor, {}, [&](const Status& st) { in_place = st; });
  ASSERT_TRUE(queued && *queued);
  editor.project->playhead_ms = 1000;
  edits::add_marker(*editor.project);
  const std::filesystem::path copy = dir / "Copy.palvoro";
  std::optional<Result<std::filesystem::path>> saved_as;
  session::save_as(editor, dir / "Copy", {}, [&](const Result<std::filesystem::path>& r) { saved_as = r; });
  EXPECT_FALSE(saved_as) << "answered before the frame that takes the write in";
  EXPECT_EQ(editor.project->folder, folder) << "moved before the copy was written";
  written_out();
  ASSERT_TRUE(in_place);
  EXPECT_TRUE(*in_place) << in_place->error().to_string();
  ASSERT_TRUE(saved_as);
  ASSERT_TRUE(*saved_as) << saved_as->error().to_string();
  EXPECT_EQ(**saved_as, copy);
  EXPECT_EQ(editor.project->folder, copy);
  EXPECT_FALSE(editor.project->dirty);
  EXPECT_EQ(editor.saved_revision, editor.project->edit_revision);
  // Each folder holds the copy written into it: the older save was not
  // dropped for the newer one into another folder.
  auto old_one = Project::open(folder);
  auto new_one = Project::open(copy);
  ASSERT_TRUE(old_one && new_one);
  EXPECT_EQ(old_one->project.markers.size(), 1u);
  EXPECT_EQ(new_one->project.markers.size(), 2u);

  // Into a folder that cannot be made: told, and nothing moves.
  editor.project->playhead_ms = 2000;
  edits::add_marker(*editor.project);
  std::ofstream(dir / "blocker") << "a plain file";
  saved_as.reset();
  (void)editor.take_requests();
  session::save_as(editor, dir / "blocker" / "Copy", {}, [&](const Result<std::filesystem::path>& r) { saved_as = r; });
  written_out();
  ASSERT_TRUE(saved_as);
  EXPECT_FALSE(*saved_as);
  EXPECT_EQ(editor.project->folder, copy);
  EXPECT_TRUE(editor.project->dirty);
  ASSERT_FALSE(editor.effects.empty());
  EXPECT_EQ(editor.effects.back().title, "Couldn\u2019t save the project");
  EXPECT_FALSE(std::filesystem::exists(dir / "blocker" / "Copy.palvoro"));
}

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A save whose files are on disk but whose outcome the window has not taken
// in yet still answers for the same copy: asking for it again writes nothing
// more, and the caller hears at once that it is written. Another copy, another
// folder, a copy written over since or one that failed does not.
TEST_F(Savers, ProjectWriterFindsACopyWrittenButNotYetTakenIn) {
  open_project();
  Project edited = editor.project->project;
  edited.markers.push_back(Marker{});
  const std::filesystem::path other = dir / "other.palvoro";
  ProjectWriter writer;
  {
    HeldSave hold;
    ASSERT_TRUE(writer.queue(ProjectWriter::Save{edited, std::nullopt, folder, 7, {}, false}, hold.holding()));
    hold.writer_held.wait();
    ASSERT_FALSE(writer.revision_in_flight());
    struct Case {
      std::uint64_t revision;
      std::filesystem::path folder;
      bool found;
    };
    for (const Case& c : {Case{7, folder, true}, Case{8, folder, false}, Case{7, other, false}}) {
      std::optional<Status> heard;
      ProjectWriter::Written asked = [&heard](const Status& st) { heard = st; };
      EXPECT_EQ(writer.tell_when_written(c.revision, c.folder, asked), c.found) << c.revision << " " << c.folder;
      EXPECT_EQ(heard.has_value(), c.found) << "the caller is told at once when the copy is on disk";
      if (heard) {
        EXPECT_TRUE(*heard);
      }
      EXPECT_EQ(bool(asked), !c.found) << "the caller is kept only when it is not taken";
    }
    EXPECT_FALSE(writer.revision_in_flight()) << "asked again, the same copy was queued again";
  }
  writer.drain();
  ASSERT_EQ(writer.take_finished().size(), 1u);
  ProjectWriter::Written asked = [](const Status&) {};
  EXPECT_FALSE(writer.tell_when_written(7, folder, asked)) << "its outcome was taken in: the window knows";

  // The last write into the folder is what it holds: one written over the
  // copy, or one that failed, leaves the older copy unanswered for.
  ASSERT_TRUE(writer.queue(ProjectWriter::Save{edited, std::nullopt, folder, 9, {}, false}, {}));
  ASSERT_TRUE(writer.queue(ProjectWriter::Save{edited, std::nullopt, folder, 10, {}, false}, {}));
  std::ofstream(dir / "blocker") << "a plain file";
  const std::filesystem::path blocked = dir / "blocker" / "x.palvoro";
  ASSERT_TRUE(writer.queue(ProjectWriter::Save{edited, std::nullopt, blocked, 11, {}, false}, {}));
  writer.drain();
  EXPECT_FALSE(writer.tell_when_written(9, folder, asked));
  EXPECT_FALSE(writer.tell_when_written(11, blocked, asked));
  EXPECT_TRUE(writer.tell_when_written(10, folder, asked));
}

// Saves pile up behind one a slow disk holds: a newer copy into the same
// folder takes the waiting one's place (both callers hear how it went), a
// Save As into another folder waits behind it and is never dropped for a
// newer copy, and a copy into the first folder after that waits behind the
// Save As. A writer let go of at once writes all it was given before it is
// gone.
TEST_F(Savers, SavesHeldBehindASlowOneAreAllWrittenInOrderNoneDroppedForANewer) {
  open_project();
  const std::filesystem::path other = dir / "other.palvoro";
  auto copy_with = [&](std::size_t markers) {
    Project p = editor.project->project;
    p.markers.resize(markers);
    return p;
  };
  std::mutex heard_mutex;
  std::vector<std::string> heard;
  auto said = [&](const std::string& who) -> ProjectWriter::Written {
    return [&, who](const Status& st) {
      std::lock_guard lock(heard_mutex);
      heard.push_back(st ? who : who + " failed");
    };
  };
  auto markers_in = [](const std::filesystem::path& at) {
    auto p = Project::open(at);
    return p ? p->project.markers.size() : std::size_t(0);
  };
  auto writer = std::make_unique<ProjectWriter>();
  {
    HeldSave hold;
    ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(1), std::nullopt, folder, 1, {}, false}, hold.holding()));
    hold.writer_held.wait();
    ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(2), std::nullopt, folder, 2, {}, false}, said("2")));
    ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(3), std::nullopt, folder, 3, {}, false}, said("3")));
    ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(4), std::nullopt, other, 4, {}, false}, said("other")));
    ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(5), std::nullopt, folder, 5, {}, false}, said("5")));
    EXPECT_EQ(writer->revision_in_flight(), std::optional<std::uint64_t>(5));
    EXPECT_TRUE(ProjectWriter::writing_into(other));
  }
  writer->drain();
  std::vector<std::uint64_t> written;
  for (const ProjectWriter::Finished& f : writer->take_finished()) {
    EXPECT_TRUE(f.status) << f.revision;
    written.push_back(f.revision);
  }
  EXPECT_EQ(written, (std::vector<std::uint64_t>{1, 3, 4, 5}));
  EXPECT_EQ(heard, (std::vector<std::string>{"2", "3", "other", "5"}));
  EXPECT_EQ(markers_in(folder), 5u);
  EXPECT_EQ(markers_in(other), 4u);

  // Let go of while it writes: what it was given lands all the same.
  heard.clear();
  ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(6), std::nullopt, folder, 6, {}, false}, said("6")));
  ASSERT_TRUE(writer->queue(ProjectWriter::Save{copy_with(7), std::nullopt, other, 7, {}, false}, said("other")));
  writer.reset();
  EXPECT_EQ(heard, (std::vector<std::string>{"6", "other"}));
  EXPECT_FALSE(ProjectWriter::writing_into(folder));
  EXPECT_FALSE(ProjectWriter::writing_into(other));
  EXPECT_EQ(markers_in(folder), 6u);
  EXPECT_EQ(markers_in(other), 7u);
}

// The quit looks at the project, finds its edits unsaved and saves them,
// while the autosave's write of those edits lands in between (the pre-save
// step lets it land): the edits are written once, not a second time over a
// slow disk. Edits made after that write began are still written.
TEST_F(Savers, AQuitAsTheAutosavesWriteLandsWritesTheSameEditsOnce) {
  for (const bool edited_after : {false, true}) {
    SCOPED_TRACE(edited_after ? "edited after the write began" : "no edit since");
    open_project();
    edits::add_marker(*editor.project);
    editor.project->writer = std::make_unique<ProjectWriter>();
    HeldSave hold;
    ASSERT_TRUE(editor.project->writer->queue(
        ProjectWriter::Save{editor.project->project, std::nullopt, dir / "other.palvoro", 0, {}, false},
        hold.holding()));
    hold.writer_held.wait();
    // The autosave's write waits behind the held one.
    auto landed = std::make_shared<std::promise<void>>();
    std::shared_future<void> written = landed->get_future().share();
    auto queued = session::save_in_background(editor, [landed](const Status&) { landed->set_value(); });
    ASSERT_TRUE(queued && *queued);
    if (edited_after) {
      editor.project->set_playhead_clamped(2000.0);
      edits::add_marker(*editor.project);
    }
    int asked = 0;
    editor.pre_save = [&]() -> std::optional<std::string> {
      if (++asked == 1) {
        hold.let_go();
        written.wait();
      }
      return std::nullopt;
    };
    ui::editor_on_exit(editor);
    editor.pre_save = {};
    EXPECT_FALSE(editor.project->dirty);
    auto on_disk = Project::open(folder);
    ASSERT_TRUE(on_disk) << on_disk.error().to_string();
    EXPECT_EQ(on_disk->project.markers.size(), edited_after ? 2u : 1u);
    // Each write keeps the file it replaces: the same copy written twice
    // leaves its own bytes as the kept one.
    EXPECT_NE(file_text(folder / "project.json.bak"), file_text(folder / "project.json"))
        << "the same edits were written twice";
    editor.project.reset();
  }
}


// Leaving the project (a quit, another project opened) just after the
// autosave's write landed, its outcome not yet taken in: the leave's save
// takes that write as its own and hears at once that it is on disk, and an
// explicit save is answered by it at the next frame; neither writes again.
TEST_F(Savers, ASaveJustAfterTheSameEditsLandedTakesThatWriteAsItsOwn) {
  open_project();
  edits::add_marker(*editor.project);
  HeldSave hold;
  auto queued = session::save_in_background(editor, hold.holding());
  ASSERT_TRUE(queued && *queued);
  hold.writer_held.wait();
  std::optional<Status> leave_heard;
  queued = session::save_in_background(editor, [&](const Status& st) { leave_heard = st; });
  ASSERT_TRUE(queued && *queued);
  ASSERT_TRUE(leave_heard);
  EXPECT_TRUE(*leave_heard);
  std::optional<Status> answered;
  queued = session::save_in_place(editor, {}, [&](const Status& st) { answered = st; });
  ASSERT_TRUE(queued && *queued);
  EXPECT_FALSE(editor.project->writer->revision_in_flight()) << "the same edits were queued again";
  EXPECT_FALSE(answered) << "answered inside the call";
  hold.let_go();
  written_out();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(*answered);
  EXPECT_FALSE(editor.project->dirty);
}

}  // namespace

}  // namespace palvoro::test
