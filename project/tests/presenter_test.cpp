/*
 * Checks how rendered presenter videos are stored, found again and placed on the timeline. A video
 * lives in presenter/<look>/<audio key>/ under a base folder, described by a presenter.json there;
 * a job still waiting has a sidecar next to that folder instead. Lookup starts from a clip's
 * current audio key, so changing the text detaches the old video. The placed clips, paired with
 * their output start times, then yield the spans of the timeline that no video covers.
 */
#include "project/src/presenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after the process and the test, so tests running in parallel do
// not share files.
class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("palvoro-presenter-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name; otherwise old clips could
    // be found by the lookups.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps the bytes exact, since some tests compare whole files.
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

// Makes a clip whose audio is current. The key is computed from text, voice and model, so the
// audio has to be set after these three.
NarrationClip clip_with_audio(std::string text, double anchor, double duration) {
  NarrationClip c;
  c.text = std::move(text);
  c.voice_id = "v";
  c.model_id = "m";
  c.anchor_source_ms = anchor;
  c.audio = NarrationAudio{c.audio_key(), duration, {}};
  return c;
}

TEST_F(PresenterTest, ClipFolderNames) {
  // Characters such as spaces, brackets, dots and slashes become underscores, one for one. "../.."
  // thus turns into five underscores and cannot lead out of the presenter folder.
  EXPECT_EQ(narration::presenter_dir(dir_, "Desk look (2)", "abc"), dir_ / "presenter" / "Desk_look__2_" / "abc");
  EXPECT_EQ(narration::presenter_dir(dir_, "", "k"), dir_ / "presenter" / "look" / "k");
  EXPECT_EQ(narration::presenter_dir(dir_, "../..", "k"), dir_ / "presenter" / "_____" / "k");
  // The replacement works by character, not by byte: é takes two bytes in UTF-8 but yields one
  // underscore.
  EXPECT_EQ(narration::presenter_dir(dir_, "\u00e9t\u00e9", "k"), dir_ / "presenter" / "_t_" / "k");
  const std::string hundred(100, 'x');
  // Look names are cut at 80 characters.
  EXPECT_EQ(narration::presenter_dir(dir_, hundred, "k").parent_path().filename(), std::string(80, 'x'));
}

TEST_F(PresenterTest, PresenterJsonRoundTripAndOldVideos) {
  const fs::path folder = dir_ / "clip";
  fs::create_directories(folder);
  ClipMeta meta{"look-1", 2500.5, 720, 1280, true, std::nullopt};
  ASSERT_TRUE(narration::write_presenter_json(folder, meta));
  // The exact text is part of the check: two-space indent, fixed field order, and an unset engine
  // written as null.
  EXPECT_EQ(slurp(folder / "presenter.json"),
            "{\n  \"lookId\": \"look-1\",\n  \"durationMs\": 2500.5,\n  \"width\": 720,\n  \"height\": 1280,\n"
            "  \"nativeShape\": true,\n  \"engine\": null\n}");
  EXPECT_EQ(narration::read_presenter_json(folder), meta);

  // A file without `nativeShape` or `height`, or with a repeated key, counts as no video. The
  // array form is accepted, with its values in field order.
  struct Case {
    const char* text;
    bool found;
  } cases[] = {
      {R"({"lookId": "l", "durationMs": 1, "width": 1, "height": 1})", false},  // made before the shape flag
      {R"({"lookId": "l", "durationMs": 1, "width": 1, "height": 1, "nativeShape": true})", true},
      {R"(["l", 1, 1, 1, true, "e"])", true},
      {R"({"lookId": "l", "durationMs": 1, "width": 1, "nativeShape": true})", false},
      {R"({"lookId": "l", "lookId": "m", "durationMs": 1, "width": 1, "height": 1, "nativeShape": true})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    put(folder / "presenter.json", c.text);
    EXPECT_EQ(narration::read_presenter_json(folder).has_value(), c.found) << c.text;
  }
  // Writing does not create the clip folder, so the caller has to make it first. The error names
  // that folder.
  auto st = narration::write_presenter_json(dir_ / "missing", meta);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().chain().front(), "writing " + (dir_ / "missing").string());
}

TEST_F(PresenterTest, PendingSidecars) {
  const fs::path target = dir_ / "presenter" / "look" / "key";
  // The sidecar sits beside the clip folder, not in it, so a waiting job can be recorded before
  // the folder exists.
  EXPECT_EQ(pending::path(target), dir_ / "presenter" / "look" / "key.pending.json");
  EXPECT_FALSE(pending::read(target));
  // The parent folders do not exist yet at this point; the write has to create them.
  ASSERT_TRUE(pending::write(target, Pending{"job-7"}));
  EXPECT_EQ(slurp(pending::path(target)), R"({"videoId":"job-7"})");
  EXPECT_EQ(pending::read(target), Pending{"job-7"});
  EXPECT_TRUE(pending::remove(target));
  // Removal returns true only when there was something to remove.
  EXPECT_FALSE(pending::remove(target));
  EXPECT_FALSE(pending::read(target));
}

TEST_F(PresenterTest, ClipsFindTheVideoOfTheirCurrentAudio) {
  const std::vector<Slice> slices = {Slice::source(0, 20000)};
  NarrationClip late = clip_with_audio("Second line", 9000, 2000);
  NarrationClip early = clip_with_audio("First line", 1000, 2000);
  NarrationClip none = clip_with_audio("No video", 5000, 1000);
  // Only these two get a folder on disk. The third clip has current audio but no video, and must
  // drop out of the result.
  for (const auto* c : {&late, &early}) {
    ClipMeta meta{"l", 2000, 10, 10, true, "e"};
    const fs::path folder = narration::presenter_dir(dir_, "Desk", c->audio_key());
    fs::create_directories(folder);
    ASSERT_TRUE(narration::write_presenter_json(folder, meta));
  }
  const std::vector<NarrationClip> clips = {late, none, early};
  // The input is late, none, early; the result is ordered by start time, which the span
  // computation below shows as well.
  auto placed = narration::presenter_clips(clips, slices, dir_, "Desk");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].second, 1000);
  EXPECT_EQ(placed[1].second, 9000);
  EXPECT_TRUE(narration::presenter_clips(clips, slices, dir_, "Other look").empty());

  // A changed text makes the audio stale: the old video is not shown.
  NarrationClip stale = early;
  stale.text = "First line, reworded";
  EXPECT_FALSE(narration::presenter_clip(stale, dir_, "Desk"));
  EXPECT_TRUE(narration::presenter_clip(early, dir_, "Desk"));

  // The videos cover 1000-3000 and 9000-11000. The opening gap of 1000 ms is kept although it is
  // shorter than the limit of 1500.
  EXPECT_EQ(narration::uncovered_spans(placed, 20000, 1500),
            (std::vector<TimeRange>{{0, 1000}, {3000, 9000}, {11000, 20000}}));
}

TEST_F(PresenterTest, EachLinesVideoIsFoundInTheRecordingFolderOrTheProjectFolder) {
  // A clip made now sits in the recording folder, one made by an earlier
  // version in the project folder: both lines have their video.
  const std::vector<Slice> slices = {Slice::source(0, 20000)};
  const fs::path recording = dir_ / "recording", project = dir_ / "demo.palvoro";
  NarrationClip made_now = clip_with_audio("Made now", 9000, 2000);
  NarrationClip made_before = clip_with_audio("Made before", 1000, 2000);
  for (const auto& [c, folder] : {std::pair{&made_now, recording}, std::pair{&made_before, project}}) {
    const fs::path clip_folder = narration::presenter_dir(folder, "Desk", c->audio_key());
    fs::create_directories(clip_folder);
    ASSERT_TRUE(narration::write_presenter_json(clip_folder, ClipMeta{"l", 2000, 10, 10, true, "e"}));
  }
  const std::vector<NarrationClip> clips = {made_now, made_before};
  const auto folders = narration::presenter_folders(recording, project);
  // The recording folder comes first in the search order.
  EXPECT_EQ(folders, (std::vector<fs::path>{recording, project}));
  EXPECT_EQ(narration::presenter_clips(clips, slices, folders, "Desk").size(), 2u);
  // The clip folder is <base>/presenter/Desk/<key>, so three steps up give the base folder in
  // which it was found.
  EXPECT_EQ(narration::presenter_clip(made_now, folders, "Desk")->folder.parent_path().parent_path().parent_path(), recording);
  EXPECT_EQ(narration::presenter_clip(made_before, folders, "Desk")->folder.parent_path().parent_path().parent_path(), project);
  // A project kept in its recording folder, or not saved yet: one folder.
  EXPECT_EQ(narration::presenter_folders(recording, recording).size(), 1u);
  // An unsaved project has no folder of its own, which leaves just the recording folder.
  EXPECT_EQ(narration::presenter_folders(recording, std::nullopt).size(), 1u);
}

TEST(PresenterSpans, Uncovered) {
  // Only start and length matter for the spans, so the rest of the clip keeps its defaults.
  auto at = [](double start, double len) {
    PresenterClip c;
    c.meta.duration_ms = len;
    return std::make_pair(c, start);
  };
  using Spans = std::vector<TimeRange>;
  const std::vector<std::pair<PresenterClip, double>> none, one = {at(1000, 2000)},
                                                      close = {at(2500, 1500), at(0, 2000)},
                                                      nan_end = {at(0, std::nan("")), at(3000, 1000)};
  EXPECT_EQ(narration::uncovered_spans(none, 5000, 1500), (Spans{{0, 5000}}));
  EXPECT_EQ(narration::uncovered_spans(one, 10000, 1500), (Spans{{0, 1000}, {3000, 10000}}));
  // The clips cover 2500-4000 and 0-2000, given out of order. The gap of 500 ms between them is
  // under the limit of 1500 and is not reported.
  EXPECT_EQ(narration::uncovered_spans(close, 4000, 1500), Spans{});
  // A clip with a NaN length covers nothing, so the span from 0 runs on to the next clip at 3000.
  EXPECT_EQ(narration::uncovered_spans(nan_end, 4000, 1500), (Spans{{0, 3000}}));
}

}  // namespace
}  // namespace palvoro
