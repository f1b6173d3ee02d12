// Recording a part from the editor: the "Record next part" command starts a
// take recorder (a scripted helper here), the panel follows its stages and
// its buttons, the window is minimised when recording starts and brought
// back at the end, and the new take lands at the end of the edit as one
// undo step.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <variant>

#include "compositor/testing/scene_fixture.h"
#include "editor/src/commands/guard.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/part_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "project/src/takes.h"
#include "editor/src/takes/record_part.h"
#include "editor/src/takes/record_part_sheet.h"
#include "editor/src/takes/take_recorder.h"
#include "editor/tests/frame/frame_fixture.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordPart : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    editor.wake = [this] {
      std::lock_guard lock(m_);
      ++wakes_;
      cv_.notify_all();
    };
    recording = dir / "Demo";
    RecordingFixture rec = RecordingFixture::one_session(2);
    fs::create_directories(recording);
    rec.write(recording);
    std::vector<double> frames;
    for (double t = 0; t < 2000; t += 100) frames.push_back(t);
    write_session_video(recording / rec.meta.sessions.front().dir, frames, 10);
    // What the helper leaves behind: the same take once more as session 1.
    Metadata after = rec.meta;
    Session second = after.sessions.front();
    second.index = 1;
    second.dir = "session-1";
    after.sessions.push_back(second);
    fs::create_directories(dir / "after");
    ASSERT_TRUE(after.write(dir / "after"));
    folder = dir / "Demo.palvoro";
    ASSERT_TRUE(Project::save(Project::create(recording, 2000, {}), folder));
    auto opened = EditorState::open(folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    editor.project.emplace(std::move(*opened));
  }

  void helper(const std::string& on_stop) {
    const fs::path p = dir / "helper.sh";
    // It reports itself prepared once the test lets it ("go").
    // Its order line is kept in config.json.
    const std::string order = (dir / "order").string();
    write_text(p, "#!/bin/sh\nIFS= read -r config\nprintf '%s\\n' \"$config\" > '" + order + "' && mv '" + order + "' '" +
                  (dir / "config.json").string() + "'\nwhile [ ! -e '" + (dir / "go").string() +
                  "' ]; do sleep 0.01; done\n"
                  "echo '{\"type\":\"recordingPrepared\",\"outputDir\":\"r\",\"display\":{\"displayId\":1,\"bounds\":"
                  "{\"x\":0,\"y\":0,\"width\":8,\"height\":8},\"scaleFactor\":1,\"refreshRate\":60,\"pixelWidth\":8,"
                  "\"pixelHeight\":8}}'\n"
                  "while IFS= read -r c; do case \"$c\" in\n"
                  "  resume) echo '{\"type\":\"recordingResumed\",\"session\":1,\"unixMs\":1,\"processMs\":1}' ;;\n"
                  "  stop) " + on_stop + "; exit 0 ;;\n"
                  "esac; done\n");
    fs::permissions(p, fs::perms::owner_all);
    env.emplace("PALVORO_RECORDER", p.string());
  }

  // One frame with the editor's logic before it, as the program runs them.
  void step(ui_kit::FrameInput in = {}) {
    ui::editor_logic(editor, host);
    frame(std::move(in));
  }
  // Frames until `done`, waiting for the helper's next line in between.
  bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      std::uint64_t seen;
      {
        std::lock_guard lock(m_);
        seen = wakes_;
      }
      step();
      if (done()) return true;
      std::unique_lock lock(m_);
      cv_.wait_for(lock, 50ms, [&] { return wakes_ != seen; });
    }
    return false;
  }

  bool shows(const std::string& label) const {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return true;
    return false;
  }
  std::optional<ui_kit::Rect> place_of(const std::string& label) const {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return n.rect;
    return std::nullopt;
  }
  void click(const std::string& label) {
    auto r = place_of(label);
    ASSERT_TRUE(r) << label;
    ui_kit::FrameInput in;
    in.pointer = {(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    step(in);
    in.primary_down = true;
    step(in);
    in.primary_down = false;
    step(in);
  }
  // The command opens the record-part sheet; Enter starts the take.
  void record_next_part() {
    editor.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordTake)));
    step();  // the command runs after the panels are drawn
    step();  // the sheet laid out unseen
    step();
    ASSERT_TRUE(editor.record_part);
    ASSERT_TRUE(shows("Record the next part"));
    ui_kit::FrameInput enter;
    enter.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter});
    step(enter);
    step();
  }

  // Records the last clip of the recording again, asked for by the clip's
  // panel, by an agent or (with a slide between the two clips, so that each
  // is a part of its own) from the timeline's clip menu, and checks that
  // only that clip was replaced.
  enum class Asked { Panel, Agent, Menu };
  void record_clip_again(Asked how) {
    helper("cp -r '" + (recording / "session-0").string() + "' '" + (recording / "session-1").string() + "'; cp '" +
           (dir / "after" / "metadata.json").string() + "' '" + (recording / "metadata.json").string() +
           "'; echo '{\"type\":\"recordingStopped\",\"outputDir\":\"r\",\"sessions\":2}'");
    EditorState& s = *editor.project;
    s.playhead_ms = 800;
    edits::split_clip_at_playhead(s);
    ASSERT_EQ(s.project.slices.size(), 2u);
    if (how == Asked::Menu) {
      ASSERT_TRUE(edits::insert_slide_at_index(s, SlideTemplate::Title, 1));
    }
    const std::vector<Slice> before = s.project.slices;
    const Slice replaced = before.back();
    const auto take = s.take_spans().front().id;
    if (how == Asked::Agent) {
      const auto asked = takes::request_part_recording(editor, PartPlacement::replace(replaced));
      ASSERT_TRUE(std::holds_alternative<takes::PartRequestReply>(asked));
      EXPECT_EQ(std::get<takes::PartRequestReply>(asked).replaced_take, take);
      step();
    } else if (how == Asked::Menu) {
      editor.push_effect(EditorEffect::record_run_again(before.size() - 1));
      step();
      step();
      step();
      ASSERT_TRUE(editor.record_part);
      EXPECT_EQ(editor.record_part->title, "Record Part 1 again");
      EXPECT_EQ(editor.record_part->where, "It takes that part's place.");
      click("Record");
    } else {
      s.select_item(SelectionKind::Clip, *s.clips.id_at(1));
      step();
      step();
      step();
      click("Re-record this part");
      step();
      step();
      ASSERT_TRUE(editor.record_part);
      EXPECT_EQ(editor.record_part->title, "Record Part 1 again");
      EXPECT_EQ(editor.record_part->where, "It takes that clip's place.");
      const char* gallery = std::getenv("PALVORO_UI_GALLERY");
      EXPECT_TRUE(ui_kit::testing::write_frame_png(
          host, 1280, 800, ((gallery ? fs::path(gallery) : dir.path()) / "record-clip-again.png").string()));
      click("Record");
    }
    ASSERT_TRUE(editor.take_recorder);
    ASSERT_TRUE(until([&] { return fs::exists(dir / "config.json"); }));
    // The clip's take is recorded again: the same part of the screen.
    EXPECT_NE(read_text(dir / "config.json").find("\"retakeOf\":" + std::to_string(take)), std::string::npos);
    write_text(dir / "go", "");
    ASSERT_TRUE(until([&] { return shows("Stop"); }));
    click("Stop");
    ASSERT_TRUE(until([&] { return !editor.take_recorder; }));
    const auto& slices = editor.project->project.slices;
    ASSERT_EQ(slices.size(), before.size());
    for (std::size_t i = 0; i + 1 < before.size(); ++i) EXPECT_EQ(slices[i], before[i]) << "clip " << i << " stays";
    EXPECT_NE(slices.back(), replaced);
    const auto now = takes::take_of_slice(editor.project->take_spans(), slices.back());
    ASSERT_TRUE(now);
    EXPECT_NE(now->id, take) << "the new take stands where the clip was";
  }

  fs::path recording;
  std::optional<ScopedEnv> env;
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
};

TEST_F(RecordPart, ThePanelFollowsTheTakeAndTheNewTakeEndsTheEdit) {
  helper("cp -r '" + (recording / "session-0").string() + "' '" + (recording / "session-1").string() + "'; cp '" +
         (dir / "after" / "metadata.json").string() + "' '" + (recording / "metadata.json").string() +
         "'; echo '{\"type\":\"recordingStopped\",\"outputDir\":\"r\",\"sessions\":2}'");
  const std::size_t slices_before = editor.project->project.slices.size();
  record_next_part();
  ASSERT_TRUE(editor.take_recorder);
  EXPECT_TRUE(editor.part_recording);
  EXPECT_TRUE(shows("Preparing the recorder…"));
  Instant take_clock = std::chrono::steady_clock::now();
  editor.take_recorder->now = [&] { return take_clock; };
  write_text(dir / "go", "");

  ASSERT_TRUE(until([&] { return shows("The editor hides when recording starts."); }));
  EXPECT_TRUE(shows("3"));
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out / "take-panel-countdown.png").string()));
  take_clock += 2500ms;
  step();
  EXPECT_TRUE(shows("1"));
  (void)host.take_window_commands();
  take_clock += 500ms;
  step();
  EXPECT_EQ(host.take_window_commands(), std::vector<ui_kit::WindowCommand>{ui_kit::WindowCommand::Minimise});
  take_clock += 500ms;
  ASSERT_TRUE(until([&] { return shows("Part 1 of this recording"); }));
  EXPECT_TRUE(shows("Recording"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out / "take-panel.png").string()));
  // The dimming layer takes clicks: the inspector's tabs below stay as they were.
  const InspectorTab tab_before = editor.tab;
  ASSERT_NE(tab_before, InspectorTab::Zoom);
  click("Zoom");
  EXPECT_EQ(editor.tab, tab_before);

  click("Stop");
  ASSERT_TRUE(until([&] { return !editor.take_recorder; }));
  EXPECT_FALSE(editor.part_recording);
  const auto commands = host.take_window_commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), ui_kit::WindowCommand::Focus), commands.end());
  step();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Recorded Part 2"), titles.end());
  EXPECT_GT(editor.project->project.slices.size(), slices_before);
  ASSERT_TRUE(editor.project->journal.head_label());
  EXPECT_EQ(*editor.project->journal.head_label(), "Record part");
  // The toast's Undo takes the part back out in one step.
  click("Undo");
  EXPECT_EQ(editor.project->project.slices.size(), slices_before);
}

TEST_F(RecordPart, TheSheetSaysWhereThePartGoesAndClosingItStartsNothing) {
  helper("echo '{\"type\":\"recordingStopped\",\"outputDir\":\"r\",\"sessions\":1}'");
  editor.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordTake)));
  step();
  step();
  ASSERT_TRUE(editor.record_part);
  EXPECT_EQ(editor.record_part->where, "It goes at the end of the video.");
  // Files dropped while it is open are not taken.
  ui_kit::FrameInput drop;
  drop.dropped_files.push_back((dir / "other.mp4").string());
  step(drop);
  EXPECT_FALSE(editor.import_running);
  click("Cancel");
  EXPECT_FALSE(editor.record_part);
  EXPECT_FALSE(editor.take_recorder);

  // The button starts the take as Enter does; a second ask while it runs
  // records nothing more.
  editor.playing = true;
  editor.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordTake)));
  step();
  step();
  click("Record");
  EXPECT_FALSE(editor.record_part);
  EXPECT_FALSE(editor.playing);
  ASSERT_TRUE(editor.take_recorder);
  auto* running = editor.take_recorder.get();
  editor.record_part = Editor::RecordPartRequest{};
  takes::confirm_record_part(editor);
  EXPECT_EQ(editor.take_recorder.get(), running);
  EXPECT_FALSE(editor.record_part);
}

// Recording a part again asks first: the sheet names the part the new take
// replaces, closing it starts nothing, and "Record" records that take again.
TEST_F(RecordPart, RecordingAPartAgainSaysWhichPartItReplaces) {
  helper("echo '{\"type\":\"recordingStopped\",\"outputDir\":\"r\",\"sessions\":1}'");
  const auto spans = editor.project->take_spans();
  ASSERT_FALSE(spans.empty());
  editor.push_effect(EditorEffect::record_part_again(spans.front().id));
  step();
  step();
  step();  // the sheet laid out unseen
  ASSERT_TRUE(editor.record_part);
  EXPECT_EQ(editor.record_part->title, "Record Part 1 again");
  EXPECT_EQ(editor.record_part->where, "It takes that part's place.");
  EXPECT_TRUE(shows("Record Part 1 again"));
  EXPECT_FALSE(editor.take_recorder) << "nothing starts before the person says so";
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800,
                                               ((gallery ? fs::path(gallery) : dir.path()) / "record-part-again.png").string()));
  click("Cancel");
  EXPECT_FALSE(editor.record_part);
  EXPECT_FALSE(editor.take_recorder);

  editor.push_effect(EditorEffect::record_part_again(spans.front().id));
  step();
  step();
  step();  // the sheet laid out unseen
  click("Record");
  EXPECT_FALSE(editor.record_part);
  ASSERT_TRUE(editor.take_recorder);
  ASSERT_TRUE(until([&] { return fs::exists(dir / "config.json"); }));
  EXPECT_NE(read_text(dir / "config.json").find("\"retakeOf\":" + std::to_string(spans.front().id)), std::string::npos)
      << read_text(dir / "config.json");
}

// "Re-record this part" on a clip's panel, and an agent's part asked for in
// place of one clip, record that clip alone: the new take stands where the
// clip was and the other clip of the same part stays, untouched.
TEST_F(RecordPart, RecordingAClipAgainReplacesThatClipAlone) { record_clip_again(Asked::Panel); }
TEST_F(RecordPart, AnAgentsPartInPlaceOfAClipReplacesThatClipAlone) { record_clip_again(Asked::Agent); }
// "Re-record this part…" on a clip in the timeline records the part that
// holds it: here the last of two parts of one take, the other one staying.
TEST_F(RecordPart, RecordingAPartFromTheClipMenuReplacesThatPartAlone) { record_clip_again(Asked::Menu); }

// A part thrown away while it recorded leaves its take in the recording: it
// is listed among the takes not in the video, and the edit stays as it was.
TEST_F(RecordPart, AThrownAwayPartIsListedAmongTheTakesNotInTheVideo) {
  EditorState& s = *editor.project;
  const std::size_t clips = s.project.slices.size();
  const auto head = s.undo_head_id();
  EXPECT_FALSE(takes::list_thrown_away_take(editor, recording)) << "nothing new in the recording yet";
  fs::copy(recording / "session-0", recording / "session-1", fs::copy_options::recursive);
  fs::copy_file(dir / "after" / "metadata.json", recording / "metadata.json", fs::copy_options::overwrite_existing);
  EXPECT_FALSE(takes::list_thrown_away_take(editor, dir / "elsewhere")) << "another recording";
  ASSERT_TRUE(takes::list_thrown_away_take(editor, recording));
  const std::vector<TakeSpan> unused = parts::takes_not_in_video(s);
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0].id, 1u);
  EXPECT_EQ(s.project.slices.size(), clips) << "the edit is unchanged";
  EXPECT_EQ(s.undo_head_id(), head) << "no step was added";
  EXPECT_FALSE(takes::list_thrown_away_take(editor, recording)) << "listed once";
}

TEST_F(RecordPart, TakesThatCannotStartOrFailSayWhy) {
  {
    // No helper program where it is looked for.
    env.emplace("PALVORO_RECORDER", (dir / "no-helper").string());
    record_next_part();
    step();
    EXPECT_FALSE(editor.take_recorder);
    EXPECT_FALSE(editor.part_recording);
    const auto titles = toast_titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Couldn’t start recording"), titles.end());
  }
  {
    // A helper that reports an error on its way out.
    helper("echo '{\"type\":\"error\",\"message\":\"the display went away\"}'");
    write_text(dir / "go", "");
    const std::size_t slices_before = editor.project->project.slices.size();
    record_next_part();
    ASSERT_TRUE(editor.take_recorder);
    Instant take_clock = std::chrono::steady_clock::now();
    editor.take_recorder->now = [&] { return take_clock; };
    ASSERT_TRUE(until([&] { return shows("Cancel"); }));
    click("Cancel");
    ASSERT_TRUE(until([&] { return !editor.take_recorder; }));
    step();
    const auto titles = toast_titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Recording failed"), titles.end());
    EXPECT_EQ(editor.project->project.slices.size(), slices_before);
  }
  {
    // A take that stops with nothing written puts nothing in.
    helper("echo '{\"type\":\"recordingStopped\",\"outputDir\":\"r\",\"sessions\":1}'");
    write_text(dir / "go", "");
    const std::size_t slices_before = editor.project->project.slices.size();
    const std::size_t steps_before = editor.project->journal.entries.size();
    const std::uint64_t clips_before = editor.project->clip_revision;
    record_next_part();
    ASSERT_TRUE(editor.take_recorder);
    Instant take_clock = std::chrono::steady_clock::now();
    editor.take_recorder->now = [&] { return take_clock; };
    ASSERT_TRUE(until([&] {
      take_clock += 500ms;
      return shows("Stop");
    }));
    click("Stop");
    ASSERT_TRUE(until([&] { return !editor.take_recorder; }));
    step();
    const auto titles = toast_titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "No take was recorded"), titles.end());
    EXPECT_EQ(editor.project->project.slices.size(), slices_before);
    EXPECT_EQ(editor.project->journal.entries.size(), steps_before);
    EXPECT_EQ(editor.project->clip_revision, clips_before) << "the folder is not read again for nothing";
  }
}

// The person's own part records what its recording has: the helper is told
// to take the computer's sound exactly when an earlier take had it.
TEST_F(RecordPart, ThePartRecordsTheComputersSoundWhenItsRecordingHasIt) {
  for (const bool had : {true, false}) {
    auto meta = Metadata::read(recording);
    ASSERT_TRUE(meta) << meta.error().to_string();
    AudioTrackInfo mic;
    mic.kind = AudioKind::Microphone;
    mic.dir = "session-0/audio-mic";
    meta->sessions[0].audio_tracks = {mic};
    if (had) {
      AudioTrackInfo system;
      system.kind = AudioKind::System;
      system.dir = "session-0/audio-system";
      meta->sessions[0].audio_tracks.push_back(system);
    }
    ASSERT_TRUE(meta->write(recording));
    fs::remove(dir / "config.json");
    helper("true");
    write_text(dir / "go", "");
    record_next_part();
    ASSERT_TRUE(editor.take_recorder) << had;
    ASSERT_TRUE(until([&] { return fs::exists(dir / "config.json"); })) << had;
    const std::string order = read_text(dir / "config.json");
    EXPECT_NE(order.find(had ? "\"captureSystemAudio\":true" : "\"captureSystemAudio\":false"), std::string::npos)
        << order;
    EXPECT_NE(order.find("\"append\":true"), std::string::npos) << order;
    editor.take_recorder.reset();  // asks the helper to stop; it ends
    editor.part_recording = false;
  }
}

}  // namespace
}  // namespace palvoro::test
