// Agent edits that bring media in, on a saved project with a real
// recording: the video is converted off the UI thread and joined as a new
// part, a deck's pages are drawn, a frame of the recording lands on a slide;
// every new file waits in a stage published with the commit, and a dry run,
// a refusal or a changed project leaves the folders as they were.

#include <gtest/gtest.h>

#include <set>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/pictures/images.h"
#include "compositor/testing/export_fixture.h"  // run_command
#include "editor/tests/agent/answered.h"
#include "editor/src/agent/edit_prepare.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/agent/entry.h"
#include "editor/src/agent/part_place.h"
#include "editor/src/slides/saved_slides.h"
#include "project/src/slides/templates.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "editor/tests/frame/recorded_project_fixture.h"
#include "editor/testing/pdf_fixture.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// Runs agent edits against a recorded project on disk and checks the reply, the document and the
// folders together. A test takes a listing and a document dump before an edit that must change
// nothing and compares them with new ones afterwards; an edit that succeeds is checked for its
// published files and for stages left behind. The source media is made on the spot, videos by
// ffmpeg and decks by cairo, so ffmpeg has to be installed. The last two tests need no project:
// they check how a part value is read and which paths count as videos.
fs::path make_video(const fs::path& path, double seconds) {
  fs::create_directories(path.parent_path());
  // With "-v error" ffmpeg prints only errors, and 2>&1 brings them into the compared output, so a
  // failed run shows its message in the test log.
  EXPECT_EQ(run_command("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t " + std::to_string(seconds) +
                        " -pix_fmt yuv420p '" + path.string() + "' 2>&1"),
            "");
  return path;
}

// Every path under a folder with its size, so that a listing shows any file
// or folder an edit left behind.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  // A default-built recursive_directory_iterator is the end of the walk.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    // Folders are marked by a slash and files by their size, so an empty folder left behind and a
    // file cut short both show up as a difference.
    out.insert(it->is_regular_file() ? rel + " " + std::to_string(it->file_size()) : rel + "/");
  }
  return out;
}

// The helpers gather what a refused edit has to leave alone: the files of the project and its
// recording, and the project's document.
class AgentEditMedia : public RecordedProjectFixture {
 protected:
  // The edit's reply, waited for as the program's loop waits.
  Reply edit(const std::string& args) {
    // The edit goes through the same entry as a real agent's call, with a null host, and
    // wait_for_answer also takes in the finished save before the folders are looked at.
    return agents::wait_for_answer(editor, agents::dispatch_editor_tool(&editor, nullptr, AgentInfo{"terminal", "1", ""},
                                                                        "edit", json::Value::parse(args)));
  }

  std::set<std::string> folders() {
    auto a = listing(folder);
    auto b = listing(editor.project->project.recording);
    // The prefix keeps a recording's file from merging in the set with a file of the same name and
    // size in the project folder.
    for (const auto& x : b) a.insert("recording/" + x);
    return a;
  }

  // Covers the project value only. The undo journal and the playhead lie beside it in the editor's
  // state and are not compared.
  std::string document() { return json::to_value(editor.project->project).dump(); }
};

TEST_F(AgentEditMedia, AVideoComesInAsOnePartAndOneUndoStep) {
  const fs::path video = make_video(dir / "in" / "Clip one.mp4", 1);
  // The counts and the length are taken before the edit, so the later checks are on the change
  // alone and do not depend on what the fixture recorded.
  const std::size_t slices = editor.project->project.slices.size();
  const double length = editor.project->length_ms();
  const std::size_t steps = editor.project->journal.entries.size();
  const std::string args = R"({"ops": [{"op": "add_video", "path": ")" + video.string() + R"(", "part": "end"}]})";

  // A dry run converts nothing, answers at once and leaves no file.
  const auto before = folders();
  // This edit names no "part", and the note below shows that a video then goes to the end.
  const Reply dry = edit(R"({"dry_run": true, "ops": [{"op": "add_video", "path": ")" + video.string() + "\"}]}");
  ASSERT_TRUE(dry.ok) << dry.text;
  EXPECT_EQ(dry.data["notes"][0], "\u201cClip one\u201d would come in at the end (a dry run doesn't convert it).");
  EXPECT_EQ(folders(), before);

  const Reply r = edit(args);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_NE(r.text.find("Times after the change moved"), std::string::npos) << r.text;
  EXPECT_EQ(r.data["created"].dump(), R"([{"id":"Clip one","kind":"takes","op":"add_video"}])");
  EXPECT_EQ(r.data["notes"][0], "\u201cClip one\u201d came in at the end: 1.0 s.");
  EXPECT_EQ(editor.project->project.slices.size(), slices + 1);
  // The tolerance leaves room for about one frame: at 10 frames a second a frame lasts 100 ms.
  EXPECT_NEAR(editor.project->length_ms(), length + 1000, 150);
  // Converting, joining and placing the video must together make a single journal entry, or the
  // one undo below would not bring the old slices back.
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  // A path with ".agent-" in it belongs to a stage, and none may remain in the recording or the
  // project folder once the edit is committed.
  for (const auto& entry : listing(editor.project->project.recording)) {
    EXPECT_EQ(entry.find(".agent-"), std::string::npos) << entry << " was left behind";
  }
  for (const auto& entry : listing(folder)) EXPECT_EQ(entry.find(".agent-"), std::string::npos) << entry;

  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(editor.project->project.slices.size(), slices);
  EXPECT_NEAR(editor.project->length_ms(), length, 1);
}

TEST_F(AgentEditMedia, RefusedVideosLeaveTheProjectAndItsFoldersAlone) {
  // The file has a video's extension, so it gets past a check of the name and fails only when it
  // is converted.
  write_text(dir / "in" / "notes.mp4", "this is text, not a video");
  const fs::path video = make_video(dir / "in" / "Real.mp4", 1);
  struct Case {
    const char* name;
    std::string args;
    const char* code;  // "" for a failed reply without a code
    const char* text;
    // Runs after the edit is dispatched and before its result is taken in, which is when a person
    // could change the project.
    std::function<void()> meanwhile = {};
  } cases[] = {
      {"a video that is text", R"({"ops": [{"op": "add_video", "path": ")" + (dir / "in" / "notes.mp4").string() + "\"}]}",
       "bad_arguments", "couldn't be converted"},
      {"a relative path", R"({"ops": [{"op": "add_video", "path": "in/Real.mp4"}]})", "edit_failed",
       "in/Real.mp4 isn't an absolute path"},
      {"a placement past the end", R"({"ops": [{"op": "add_video", "path": ")" + video.string() +
                                       R"(", "part": {"after_clip": 9}}]})",
       "edit_failed", "There is no clip 9: the video has 1 (numbered from 0)."},
      {"the project changed meanwhile",
       R"({"expected_revision": REV, "ops": [{"op": "add_video", "path": ")" + video.string() + "\"}]}",
       "project_changed", "The project changed while the video was converted.",
       [this] { ++editor.project->edit_revision; }},
      {"another project opened meanwhile", R"({"ops": [{"op": "add_video", "path": ")" + video.string() + "\"}]}",
       "project_changed", "The project changed while the video was converted.",
       [this] { ++editor.project->session_number; }},
  };
  // The cases are taken by reference and not const, because REV in the arguments is replaced in
  // place.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The revision is known only at run time. It is put into the arguments here, and the same text
    // serves to restore the revision after the case.
    const std::string rev = std::to_string(editor.project->edit_revision);
    if (auto at = c.args.find("REV"); at != std::string::npos) c.args.replace(at, 3, rev);
    const auto before = folders();
    const std::string doc = document();
    // The entry is called directly, because edit() would wait for the answer and leave no moment
    // at which to run meanwhile.
    auto out = agents::dispatch_editor_tool(&editor, nullptr, AgentInfo{}, "edit", json::Value::parse(c.args));
    Reply r;
    // Some refusals are answered at once and others only after the conversion, so both outcomes
    // have to be handled.
    if (auto* now = std::get_if<Reply>(&out)) {
      r = *now;
    } else {
      // The change is made before the first pump, so the finished conversion finds a different
      // revision or session when it is about to be committed.
      if (c.meanwhile) c.meanwhile();
      auto& pending = std::get<agents::Pending>(out);
      // Waits at most 400 times 250 ms, about 100 seconds. If no answer comes, r stays empty and
      // the check of its text fails.
      for (int i = 0; i < 400; ++i) {
        agents::pump_prepared_edits(&editor);
        if (auto got = pending.take()) {
          r = *got;
          break;
        }
        wait_for_wake(std::chrono::milliseconds(250));
      }
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
    // value() throws on JSON that is not an object, and a reply without a code can have no object,
    // so the type is asked first.
    EXPECT_EQ(r.data.is_object() ? r.data.value("code", "") : "", c.code);
    EXPECT_EQ(folders(), before);
    EXPECT_EQ(document(), doc);
    if (c.meanwhile) {
      --editor.project->session_number;
      editor.project->edit_revision = std::stoull(rev);
    }
  }
  // Refused edits must leave the queue too, or a later pump would still find them.
  EXPECT_EQ(agents::prepared_edits_pending(), 0u);
}

TEST_F(AgentEditMedia, ADeckComesInStagedAndADryRunOrAFailureLeavesNoPage) {
  const fs::path pdf = make_pdf(dir / "in" / "Plan.pdf", 3);
  const std::string add = R"({"op": "add_deck", "path": ")" + pdf.string() + R"(", "at": 0.5})";

  // ADD stands for the deck operation. In the second text the deck is followed by a delete of zoom
  // 99, which fails, so the pages of an operation that came earlier in the same edit have to go as
  // well.
  for (const char* failing : {R"({"dry_run": true, "ops": [ADD]})", R"({"ops": [ADD, {"op": "delete", "kind": "zooms", "id": 99}]})"}) {
    SCOPED_TRACE(failing);
    std::string args = failing;
    args.replace(args.find("ADD"), 3, add);
    const auto before = folders();
    const std::string doc = document();
    const Reply r = edit(args);
    EXPECT_EQ(folders(), before);
    EXPECT_EQ(document(), doc);
  }

  const Reply r = edit(R"({"ops": [)" + add + "]}");
  ASSERT_TRUE(r.ok) << r.text;
  // The deck has three pages, and each becomes a slide of its own.
  ASSERT_EQ(r.data["created"].size(), 3u);
  const auto& slides = editor.project->project.slides;
  ASSERT_GE(slides.size(), 3u);
  for (const SlideItem& slide : slides) {
    ASSERT_TRUE(slide.image);
    EXPECT_TRUE(slide.image->is_relative()) << *slide.image;
    // The first component of the stored path has to be "assets": the document names the picture
    // from the project folder, not from the stage where it was drawn.
    EXPECT_EQ(slide.image->begin()->string(), "assets");
    EXPECT_TRUE(fs::is_regular_file(folder / *slide.image)) << *slide.image << " was published";
  }
  // Checked after a successful edit, so it shows that publishing also removes the stage.
  for (const auto& entry : listing(folder)) EXPECT_EQ(entry.find(".stage"), std::string::npos) << entry;
}

TEST_F(AgentEditMedia, ABuiltInSongIsWrittenIntoTheProjectWithTheCommitOnly) {
  const std::string pick = R"({"op": "music", "track": "Bright Start"})";
  // As with the deck, a dry run and an edit whose second operation fails must both leave no song
  // behind.
  for (const std::string& failing : {R"({"dry_run": true, "ops": [)" + pick + "]}",
                                    R"({"ops": [)" + pick + R"(, {"op": "delete", "kind": "zooms", "id": 99}]})"}) {
    SCOPED_TRACE(failing);
    const auto before = folders();
    const std::string doc = document();
    // The reply is not looked at, because the point is the same for both texts: neither the
    // folders nor the document may change.
    edit(failing);
    EXPECT_EQ(folders(), before);
    EXPECT_EQ(document(), doc);
  }
  const Reply r = edit(R"({"ops": [)" + pick + "]}");
  ASSERT_TRUE(r.ok) << r.text;
  const auto songs = music::songs(editor.project->style.audio.music);
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0].filename(), "bright-start.m4a");
  // The agent's edit is saved at once, and a saved project names its media
  // from its own folder.
  const fs::path song = songs[0].is_relative() ? folder / songs[0] : songs[0];
  EXPECT_EQ(fs::relative(song, folder).begin()->string(), "assets") << song;
  ASSERT_TRUE(fs::is_regular_file(song));
  // The size is compared with the first built-in song, the one picked by name above, so a song
  // written only in part would fail.
  EXPECT_EQ(fs::file_size(song), music::BUILTIN_SONGS[0].file().size());
  for (const auto& entry : listing(folder)) EXPECT_EQ(entry.find(".stage"), std::string::npos) << entry;
}

TEST_F(AgentEditMedia, AFrameOfTheRecordingBecomesAnImageSlidesPicture) {
  // The fixture's own session holds no decodable picture: a real video
  // comes in first, and its frames are captured.
  const fs::path video = make_video(dir / "in" / "Clip.mp4", 1);
  ASSERT_TRUE(edit(R"({"ops": [{"op": "add_video", "path": ")" + video.string() + R"(", "part": "end"}]})").ok);
  // The part ends at 3 s, so a slide placed there comes after it and does not shift the output
  // time of 2.5 s used below.
  const Reply slide = edit(R"({"ops": [{"op": "add_slide", "template": "image", "at": 3}]})");
  ASSERT_TRUE(slide.ok) << slide.text;
  // The id is taken from the reply, as an agent would do, and names the slide in the next edits.
  // The doubled braces in those texts are fmt's way of writing single ones.
  const std::uint64_t id = slide.data["created"][0]["id"];
  const Reply refused = edit(fmt::format(
      R"({{"ops": [{{"op": "slide_picture_frame", "id": {}, "at": 2.5, "side": "after"}}]}})", id));
  // An image slide has only the one picture, so "after" is refused; without a side the picture
  // goes to "before", as checked further down.
  EXPECT_EQ(refused.text, "slide_picture_frame: The After picture is available on Before / After slides");

  // Output 2.5 s: half a second into the new part.
  const Reply r = edit(fmt::format(R"({{"ops": [{{"op": "slide_picture_frame", "id": {}, "at": 2.5}}]}})", id));
  ASSERT_TRUE(r.ok) << r.text;
  const auto& effect = r.data["effects"][0];
  EXPECT_EQ(effect["side"], "before");
  const auto takes = editor.project->take_spans();
  // The take with the highest id is used as the one just brought in.
  const auto newest = std::max_element(takes.begin(), takes.end(), [](const TakeSpan& a, const TakeSpan& b) { return a.id < b.id; });
  ASSERT_NE(newest, takes.end());
  // The effect gives the time within the recording, not the output: half a second after the start
  // of the new take.
  EXPECT_NEAR(effect["source_ms"].get<double>(), newest->source_start_ms + 500, 1);
  const SlideItem* item = nullptr;
  // The slide is looked up by id, as its index in the list is not in the reply. The pointer holds
  // only while the list of slides is unchanged.
  for (const SlideItem& s : editor.project->project.slides) {
    if (s.id == id) item = &s;
  }
  ASSERT_TRUE(item && item->image);
  EXPECT_TRUE(fs::is_regular_file(folder / *item->image)) << *item->image;

  // The picture is the recorded frame itself, at the video's own size: no
  // backdrop, padding or pointer around or over it.
  EXPECT_EQ(effect["size"], json::Value::parse("[160, 120]"));
  auto taken = images::load_picture(folder / *item->image);
  ASSERT_TRUE(taken) << taken.error().to_string();
  ASSERT_EQ(taken->width, 160u);
  ASSERT_EQ(taken->height, 120u);
  const fs::path reference = dir / "reference.png";
  // The reference is the frame at the same half second, taken by ffmpeg straight from the source
  // video.
  ASSERT_EQ(run_command("ffmpeg -v error -y -ss 0.5 -i '" + video.string() + "' -frames:v 1 '" + reference.string() +
                        "' 2>&1"),
            "");
  auto expected = images::load_picture(reference);
  ASSERT_TRUE(expected) << expected.error().to_string();
  // Both pictures must have the same number of bytes, because the loop below uses one index for
  // both.
  ASSERT_EQ(expected->pixels.size(), taken->pixels.size());
  double difference = 0;
  for (std::size_t i = 0; i < taken->pixels.size(); ++i) {
    // Every fourth byte is alpha and is skipped, which leaves the 160 x 120 x 3 = 57600 colour
    // bytes that the sum is divided by.
    if (i % 4 == 3) continue;
    difference += std::abs(int(taken->pixels[i]) - int(expected->pixels[i]));
  }
  // A mean difference below 12 out of 255 for each colour byte allows for the loss of converting
  // the video, which makes an exact match impossible to ask for.
  EXPECT_LT(difference / (160.0 * 120 * 3), 12) << "the frame differs from the recording's own picture";
}

TEST_F(AgentEditMedia, ASavedSlideComesInWhenItsRevisionStillHolds) {
  // Has to be set before the library is first asked for, so that the template is saved under the
  // test's folder and not among the person's own.
  const ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  SlideItem slide = SlideItem::new_default(SlideStartKind::Title, 1);
  slide.title = "Thanks";
  auto saved = slide_templates::save(saved_slides::library(), "Closing", slide, false, 0, std::nullopt, {});
  ASSERT_TRUE(saved) << saved.error().to_string();
  // The rows are built after the save because they need the id and revision it returned. The
  // refused ones are an outdated revision and an id written as a path out of the library.
  struct Row {
    std::string op;
    const char* error;  // "" when it comes in
  } rows[] = {
      {R"({"op": "add_saved_slide", "template_id": ")" + saved->id + R"(", "at": 1, "template_revision": "old"})",
       "The saved template changed. Read list_library slide_templates and review it before retrying."},
      {R"({"op": "add_saved_slide", "template_id": "../elsewhere", "at": 1})", "saved template: Invalid saved-template ID"},
      {R"({"op": "add_saved_slide", "template_id": ")" + saved->id + R"(", "at": 1, "template_revision": ")" +
           saved->revision + R"(", "title": "See you"})",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    const std::string doc = document();
    const Reply r = edit(R"({"ops": [)" + row.op + "]}");
    // Looks at the first character, so an empty error text marks the row that has to succeed.
    if (*row.error) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.text.find(row.error), std::string::npos) << r.text;
      EXPECT_EQ(document(), doc);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.text;
    const std::uint64_t id = r.data["created"][0]["id"];
    EXPECT_EQ(r.data["effects"][0]["template_id"], saved->id);
    // The reply names the revision that was used, so an agent can tell which state of the template
    // it got.
    EXPECT_EQ(r.data["effects"][0]["template_revision"], saved->revision);
    const SlideItem* added = nullptr;
    for (const SlideItem& s : editor.project->project.slides) {
      if (s.id == id) added = &s;
    }
    ASSERT_TRUE(added);
    // The template was saved with the title "Thanks", so the title in the operation replaces the
    // saved one on the new slide.
    EXPECT_EQ(added->title, "See you");
  }
}

TEST(AgentPartPlacement, ValuesReadAsPlacementsOrTheUsage) {
  EditorState s;
  s.project.source_duration_ms = 20000;
  Slice slide;
  slide.slide = SlideRef{5, 3000, false};
  // Holds 4 s and 3 s of the recording, a slide and another 10 s. The playhead at 30 s is past the
  // end of them, which is why "next" reads as "at the end".
  s.project.slices = {Slice::source(0, 4000), Slice::source(5000, 8000), slide, Slice::source(10000, 20000)};
  s.playhead_ms = 30000;
  const char* usage = "part takes \"next\"";
  // With four slices the valid numbers are 0 to 3, so 4 is refused. Numbers must be whole, so 1.0
  // gives the usage. When two keys are given, after_clip wins over replace_clip: clips 2 and 1
  // read as "after the slide", which is slice 2.
  struct Row {
    const char* part;
    const char* text;  // the description, or the start of the error
  } rows[] = {
      {R"("end")", "at the end"},
      {R"(true)", "at the end"},
      {R"("next")", "at the end"},
      // Without recorded takes every slice is a part of its own.
      {R"({"after_clip": 0})", "after the part"},
      {R"({"after_part": 1})", "after the part"},
      {R"({"replace_part": 2})", "in place of the slide"},
      {R"({"after_part": 4})", "There is no part 4: the video has 4 (get_timeline lists them under parts, from 0)."},
      {R"({"replace_clip": 1})", "in place of clip 1"},
      {R"({"replace_clip": 1, "after_clip": 2})", "after the slide"},
      {R"({"after_clip": 4})", "There is no clip 4: the video has 4 (numbered from 0)."},
      {R"({"after_part": -1})", usage},
      {R"({"after_part": 1.0})", usage},
      {R"(false)", usage},
      {R"(null)", usage},
      {R"("End")", usage},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.part);
    // The result is either an error text or a placement with its description, and both are reduced
    // to one string so that a single table serves for both.
    auto read = parts::resolve_part_placement(s, json::Value::parse(row.part));
    const std::string got = std::holds_alternative<std::string>(read)
                                ? std::get<std::string>(read)
                                : std::get<std::pair<PartPlacement, std::string>>(read).second;
    EXPECT_EQ(got.rfind(row.text, 0), 0u) << got;
  }
}

TEST(AgentVideoPath, OnlyExistingFilesWithAVideoExtensionCount) {
  const TempDir dir;
  write_text(dir.path() / "a.MP4", "x");
  write_text(dir.path() / "b.mov", "x");
  write_text(dir.path() / "c.webm", "x");
  // A file named just "mp4" has no extension, so the bare word must not count.
  write_text(dir.path() / "mp4", "x");
  // A folder with a video's name shows that the extension alone is not enough: the path has to be
  // a file.
  fs::create_directories(dir.path() / "folder.mp4");
  const std::pair<const char*, bool> rows[] = {{"a.MP4", true},       {"b.mov", true}, {"c.webm", false},
                                               {"mp4", false},        {"folder.mp4", false},
                                               {"missing.m4v", false}};
  // a.MP4 counts, so the extension is matched without regard to case, while .webm is not among the
  // accepted ones.
  for (const auto& [name, video] : rows) EXPECT_EQ(import::is_video_path(dir.path() / name), video) << name;
}

}  // namespace
}  // namespace palvoro::test
