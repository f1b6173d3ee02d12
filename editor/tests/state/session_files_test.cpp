// Opening folders into sessions and saving them, on real folders; judged
// from outside by reopening with `Project::open` and listing the disk.

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>

#include "base/testing/testing.h"
#include "compositor/testing/scene_fixture.h"
#include "editor/src/state/editor_state.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Replaces a file that already exists. The stream is a temporary, closed at the end of the
// statement, so the bytes can be read back on the next line of a test.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so a match with non-empty text also shows that the file
// exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SessionFiles : public test::TempDirTest {
 protected:
  // A recording inside the project folder "Demo.palvoro", one slide with a
  // picture in the folder, one beside it and one behind "..".
  fs::path make_project(bool recording_inside = true) {
    // One level below dir(), so that ".." from the project folder leads to "Work" and not to the
    // folder that holds outside.png.
    const fs::path project = dir() / "Work" / "Demo.palvoro";
    const fs::path rec = recording_inside ? project / "Recording" : dir() / "Recording";
    fs::create_directories(rec);
    test::RecordingFixture::one_session(10).write(rec);
    write_file(project / "assets" / "slides" / "inside.png", "inside");
    write_file(dir() / "outside.png", "outside");
    write_file(dir() / "Work" / "behind.png", "behind");
    // The length is in milliseconds and matches the ten seconds of the recording written above.
    Project p = Project::create(rec, 10000, {});
    SlideItem s;
    s.id = 5;
    s.image = "assets/slides/inside.png";
    s.after_image = dir() / "outside.png";
    // Relative to the project folder: "Work/Demo.palvoro/../behind.png" is the "behind.png"
    // written into "Work".
    s.logo = SlideLogo::custom(Logo{"../behind.png"});
    p.slides = {s};
    // The card takes no time from the recording, hence the empty source range. Its slide is found
    // by the id 5 given above.
    Slice card = Slice::source(0, 0);
    card.slide = SlideRef{5, 3000, false};
    p.slices.push_back(card);
    // Not an ASSERT, which can only be used in functions that return void.
    EXPECT_TRUE(Project::save(p, project));
    return project;
  }

  // Returns what appeared since before was listed, apart from the target and its contents. The
  // listing must therefore be taken ahead of the action under test.
  std::vector<fs::path> files_outside(const fs::path& target, const std::set<fs::path>& before) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir())) {
      const auto rel = e.path().lexically_relative(target);
      // An entry beside the target gives a path such as "../Work/behind.png" and counts as
      // outside. The target itself gives "." and counts as inside.
      const bool inside = !rel.empty() && *rel.begin() != "..";
      if (!inside && !before.count(e.path())) out.push_back(e.path());
    }
    return out;
  }

  // Holds folders as well as files, so a stray empty folder is noticed too.
  std::set<fs::path> listing() {
    std::set<fs::path> s;
    for (const auto& e : fs::recursive_directory_iterator(dir())) s.insert(e.path());
    return s;
  }
};

TEST_F(SessionFiles, OpensAProjectAndSavesItInPlace) {
  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s) << test::error_text(s);
  EXPECT_EQ(s->folder, folder);
  EXPECT_TRUE(s->notices.empty());
  EXPECT_FALSE(s->dirty);
  EXPECT_EQ(s->playhead_ms, 0);
  EXPECT_EQ(s->default_zoom_level, 2.0);
  EXPECT_EQ(s->name(), "Demo");
  EXPECT_DOUBLE_EQ(s->recording_length_ms(), 10000);
  s->pending_label = "Add zoom";
  ZoomItem z;
  z.id = 1;
  z.source_end_ms = 1000;
  s->apply_change(ProjectChange::zooms(s->project, {z}), s->now_ms());
  EXPECT_TRUE(s->dirty);
  // The save in the message is evaluated only if the assertion fails, so a successful save runs
  // once.
  ASSERT_TRUE(s->save()) << test::error_text(s->save());
  EXPECT_FALSE(s->dirty);
  // In place, the picture from outside is copied into assets/slides.
  auto reopened = Project::open(folder);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->project.zooms.size(), 1u);
  EXPECT_EQ(reopened->project.slides[0].after_image, fs::path("assets/slides/outside.png"));
  EXPECT_EQ(read_file(folder / "assets/slides/outside.png"), "outside");

  // Opening the same folder again makes a separate session with its own number.
  auto other = EditorState::open(folder);
  ASSERT_TRUE(other);
  EXPECT_NE(other->session_number, s->session_number);
}

TEST_F(SessionFiles, SaveAsCopiesRecordingAndPicturesAndWritesNothingOutside) {
  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s) << test::error_text(s);
  // The target already holds a different file under a media path.
  const fs::path target = dir() / "Copy.palvoro";
  write_file(target / "assets" / "slides" / "inside.png", "different");
  // Listed after the clashing file was planted, so only what save_to creates can show up as new.
  const auto before = listing();

  // The name is given without its extension; the path returned, and the session's folder from then
  // on, is "Copy.palvoro".
  auto saved = s->save_to(dir() / "Copy");
  ASSERT_TRUE(saved) << test::error_text(saved);
  EXPECT_EQ(*saved, target);
  EXPECT_EQ(s->folder, target);
  EXPECT_TRUE(files_outside(target, before).empty());

  auto reopened = Project::open(target);
  ASSERT_TRUE(reopened) << test::error_text(reopened);
  const auto& p = reopened->project;
  // The reopened project must point at the copied recording, not at the one it came from.
  EXPECT_EQ(p.recording, target / "Recording");
  EXPECT_TRUE(fs::exists(target / "Recording" / "metadata.json"));
  const auto& slide = p.slides.at(0);
  EXPECT_EQ(read_file(target / *slide.image), "inside");
  // The name was taken by other content, so the picture has to be stored under a new name and the
  // slide has to refer to that one. The file found there keeps its bytes, as the last check shows.
  EXPECT_NE(*slide.image, fs::path("assets/slides/inside.png"));
  EXPECT_EQ(read_file(target / *slide.after_image), "outside");
  EXPECT_EQ(read_file(target / slide.logo.logo.path), "behind");
  EXPECT_EQ(read_file(target / "assets/slides/inside.png"), "different");
}

TEST_F(SessionFiles, AFailedSaveAsLeavesTheSessionAsItWas) {
  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s);
  s->pending_label = "Edit";
  // An unsaved change, so that the checks at the end have a dirty flag and a journal step to lose.
  s->apply_change(ProjectChange::markers(s->project, {Marker{}}), s->now_ms());
  const auto recording = s->project.recording;
  const auto slides = s->project.slides;
  const auto steps = s->journal.entries.size();
  // No folder can be created beneath a plain file, so saving to a path under it must fail.
  write_file(dir() / "blocker", "a plain file");
  auto saved = s->save_to(dir() / "blocker" / "Copy");
  ASSERT_FALSE(saved);
  EXPECT_EQ(s->folder, folder);
  EXPECT_TRUE(s->dirty);
  // Recording and pictures are the paths a copy stores differently, so a half-finished save would
  // show here.
  EXPECT_EQ(s->project.recording, recording);
  EXPECT_EQ(s->project.slides, slides);
  EXPECT_EQ(s->journal.entries.size(), steps);
}

TEST_F(SessionFiles, VoiceoverRecordingsNothingUsesAreDeletedBySaving) {
  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s);
  const auto voice = s->project.recording / "voiceover";
  for (const auto* n : {"used.wav", "unused.wav", "redo.wav"}) write_file(voice / n, "RIFF");
  // The last name has no file on disk; it must drop out of the list without making the save fail.
  s->new_voiceover_files = {"used.wav", "unused.wav", "redo.wav", "gone.wav"};
  VoiceoverTake used;
  used.id = 1;
  used.file = "used.wav";
  VoiceoverTake redo = used;
  redo.id = 2;
  redo.file = "redo.wav";
  s->pending_label = "Voiceover";
  s->apply_change(ProjectChange::voiceovers(s->project, {used, redo}), s->now_ms());
  // Each change is sealed as a step of its own although the labels are equal. The takes go from
  // {used, redo} to {used} and back to {used, redo}, and the one undo returns to {used}.
  s->seal();
  s->pending_label = "Voiceover";
  s->apply_change(ProjectChange::voiceovers(s->project, {used}), s->now_ms());
  s->seal();
  s->pending_label = "Voiceover";
  s->apply_change(ProjectChange::voiceovers(s->project, {used, redo}), s->now_ms());
  ASSERT_TRUE(s->undo());  // "redo.wav" lives on in the history only
  ASSERT_TRUE(s->save());
  EXPECT_TRUE(fs::exists(voice / "used.wav"));
  // Deleting it would leave a step in the history that brings back a take without its sound.
  EXPECT_TRUE(fs::exists(voice / "redo.wav"));
  EXPECT_FALSE(fs::exists(voice / "unused.wav"));
  // Names whose files remain stay listed in their order, so a later save or discard can judge them
  // again.
  EXPECT_EQ(s->new_voiceover_files, (std::vector<std::string>{"used.wav", "redo.wav"}));
}

TEST_F(SessionFiles, LeavingWithoutSavingDeletesRecordingsTheSavedProjectDoesNotUse) {
  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s);
  const auto voice = s->project.recording / "voiceover";
  write_file(voice / "kept.wav", "RIFF");
  write_file(voice / "dropped.wav", "RIFF");
  VoiceoverTake kept;
  kept.id = 1;
  kept.file = "kept.wav";
  s->project.voiceovers = {kept};
  // Puts kept.wav into the project on disk, which is what the discard goes by.
  ASSERT_TRUE(s->save());
  // The last name leads out of the voiceover folder. It is not acted on and stays in the list,
  // while the deleted file's name is removed.
  s->new_voiceover_files = {"kept.wav", "dropped.wav", "../outside.wav"};
  VoiceoverTake unsaved = kept;
  unsaved.id = 2;
  unsaved.file = "dropped.wav";
  s->project.voiceovers.push_back(unsaved);  // used in memory only
  // The take pushed just before does not protect dropped.wav, because the saved project does not
  // name it.
  s->discard_session_recordings();
  EXPECT_TRUE(fs::exists(voice / "kept.wav"));
  EXPECT_FALSE(fs::exists(voice / "dropped.wav"));
  EXPECT_TRUE(fs::exists(dir() / "outside.png"));
  EXPECT_EQ(s->new_voiceover_files, (std::vector<std::string>{"kept.wav", "../outside.wav"}));
}

TEST_F(SessionFiles, AnUnusedTakeIsDeletedWhereItWasWrittenAndAnOlderOneBesideTheRecordingStays) {
  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s);
  // New takes go to the project folder; an older take of the same name sits
  // beside the recording (a project saved apart from its recording).
  write_file(folder / "voiceover" / "take.wav", "RIFF");
  write_file(s->project.recording / "voiceover" / "take.wav", "RIFF old");
  write_file(folder / "voiceover" / "mine.wav", "RIFF");
  // The saved project has no voiceovers, so neither name is in use.
  s->new_voiceover_files = {"take.wav", "mine.wav"};
  s->discard_session_recordings();
  EXPECT_FALSE(fs::exists(folder / "voiceover" / "take.wav"));
  EXPECT_FALSE(fs::exists(folder / "voiceover" / "mine.wav"));
  // Both folders hold a "take.wav". Only the one in the project folder is this session's, and
  // deleting by name in both places would lose the older take.
  EXPECT_TRUE(fs::exists(s->project.recording / "voiceover" / "take.wav"));
  EXPECT_TRUE(s->new_voiceover_files.empty());
}

TEST_F(SessionFiles, OpeningFallsBackAndReportsInOrder) {
  const auto folder = make_project();
  // A backup only: still a project folder.
  fs::rename(folder / "project.json", folder / "project.json.bak");
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s) << test::error_text(s);
  EXPECT_EQ(s->folder, folder);
  // A damaged transcript: opened without it, with a notice.
  write_file(folder / "project.json", read_file(folder / "project.json.bak"));
  write_file(folder / "transcript.json", "{ broken");
  auto t = EditorState::open(folder);
  ASSERT_TRUE(t) << test::error_text(t);
  // The project file was put back first, so the transcript is the only thing left to report.
  ASSERT_EQ(t->notices.size(), 1u);
  // A match at position 0 tests the beginning only; the reason after the colon is left open.
  EXPECT_EQ(t->notices[0].rfind("The transcript couldn’t be read: ", 0), 0u) << t->notices[0];
  EXPECT_FALSE(t->transcript);
}

TEST_F(SessionFiles, ABareRecordingMustBeSavedAsAndAMovedFolderCannotBeSavedInPlace) {
  const fs::path rec = dir() / "Bare";
  fs::create_directories(rec);
  test::RecordingFixture::one_session(10).write(rec);
  auto bare = EditorState::open(rec);
  ASSERT_TRUE(bare) << test::error_text(bare);
  // Only a recording was opened, so there is no project folder, and a plain save has nowhere to
  // write.
  EXPECT_FALSE(bare->folder);
  EXPECT_TRUE(bare->notices.empty());
  // Its slides take the tone of the default background: light on the dark
  // built-in wallpaper.
  EXPECT_EQ(bare->style.slide_theme, std::optional<SlideTheme>(SlideTheme::Paper));
  EXPECT_EQ(test::error_text(bare->save()), "project has not been saved yet; use Save As");

  const auto folder = make_project();
  auto s = EditorState::open(folder);
  ASSERT_TRUE(s);
  // Moved while the session is open, so the session still holds the old path.
  fs::rename(folder, dir() / "Moved.palvoro");
  EXPECT_EQ(test::error_text(s->save()), "the project folder " + folder.string() + " was moved or deleted; use Save As");
  // The refused save must not create the folder anew at its old place.
  EXPECT_FALSE(fs::exists(folder));
}

// PALVORO_DEMO_PROJECT names a folder for a project to run the program on
// (a two-minute recording cut into 40 clips); the project opens as a session.
TEST(DemoProject, WrittenWhereTheEnvironmentSays) {
  const char* where = std::getenv("PALVORO_DEMO_PROJECT");
  // A variable that is set but empty skips the test too, as a project would otherwise be written
  // relative to the current folder.
  if (!where || !*where) GTEST_SKIP() << "PALVORO_DEMO_PROJECT is not set";
  const fs::path project = fs::path(where) / "Demo.palvoro";
  const fs::path rec = project / "Recording";
  fs::create_directories(rec);
  test::RecordingFixture::one_session(120).write(rec);
  Project p = Project::create(rec, 120000, {});
  // Removes the clips the new project starts with, so that the 40 below are all it has.
  p.slices.clear();
  // Each clip keeps 2900 ms of its 3000 ms stretch, so neighbours are 100 ms apart in the
  // recording. The last runs from 117000 to 119900, inside the 120000 recorded.
  for (int i = 0; i < 40; ++i) p.slices.push_back(Slice::source(3000.0 * i, 3000.0 * i + 2900));
  ASSERT_TRUE(Project::save(p, project));
  auto opened = EditorState::open(project);
  ASSERT_TRUE(opened) << test::error_text(opened);
}

TEST(SameFile, ComparesByIdentity) {
  test::TempDir d;
  fs::create_directories(d.path() / "a");
  // The two paths differ as text but lead to the same folder, which has to exist for the
  // comparison.
  EXPECT_TRUE(paths::same_file(d.path() / "a", d.path() / "a" / ".." / "a"));
  // A path that does not exist gives false, not an error.
  EXPECT_FALSE(paths::same_file(d.path() / "a", d.path() / "missing"));
}

}  // namespace
}  // namespace palvoro
