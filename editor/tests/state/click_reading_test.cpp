// Clicks the recording left without words, read from the recorded picture:
// the words under the pointer, the drafts that follow once the reading has
// answered, and the presses on a password field that are never read.

#include "editor/src/state/click_reading.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/import/video_import.h"
#include "compositor/src/scene/recording.h"
#include "compositor/testing/export_fixture.h"  // run_command
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using platform::text::RecognizedLine;
using platform::text::WordBox;

TEST(ClickReading, TheRunOfWordsUnderThePoint) {
  // "Save changes" as one control, "Cancel" well apart, on a 1000 × 500 picture.
  const std::vector<RecognizedLine> lines = {
      {"Save changes Cancel", {{100, 100, 40, 12}, {146, 100, 60, 12}, {400, 100, 50, 12}}},
      {"\u2022\u2022 Options", {{100, 200, 10, 12}, {130, 200, 60, 12}}},
  };
  struct Case {
    const char* name;
    double x, y;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"on the first word", 110, 105, "Save changes"},
      {"on the second word", 180, 106, "Save changes"},
      {"just beside the run", 212, 106, "Save changes"},
      {"on the word set apart", 420, 104, "Cancel"},
      {"between the two, too far from both", 300, 106, std::nullopt},
      {"below every line", 110, 300, std::nullopt},
      {"on marks without letters: the word beside them", 120, 205, "Options"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto got = click_reading::words_at(lines, c.x, c.y, 1000, 500);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) return;
    EXPECT_EQ(got->name, *c.want);
    ASSERT_TRUE(got->frame);
    if (*c.want == "Save changes") {
      EXPECT_DOUBLE_EQ((*got->frame)[0], 0.1);
      EXPECT_DOUBLE_EQ((*got->frame)[2], 0.106);
      EXPECT_DOUBLE_EQ((*got->frame)[3], 12.0 / 500);
    }
  });
}

TEST(ClickReading, WhatWasReadFillsInOnlyClicksWithoutWords) {
  LabelledClick unnamed{1000, {0.5, 0.5}, ClickedElement{Rect4{0.1, 0.1, 0.2, 0.1}, "AXButton", "", ""}};
  LabelledClick named{2000, {0.5, 0.5}, ClickedElement{std::nullopt, "AXButton", "", "Open"}};
  LabelledClick bare{3000.4, {0.5, 0.5}, std::nullopt};
  std::vector<LabelledClick> clicks = {unnamed, named, bare};
  const click_reading::ReadClicks found = {
      {1000, ClickedElement{Rect4{0.3, 0.3, 0.1, 0.1}, "", "", "Export"}},
      {2000, ClickedElement{std::nullopt, "", "", "Something else"}},
      {3000, ClickedElement{std::nullopt, "", "", "Share"}},
  };
  click_reading::fill_in(clicks, found);
  EXPECT_EQ(clicks[0].element->name, "Export");
  EXPECT_EQ(clicks[0].element->role, "AXButton") << "the recorded role stays";
  EXPECT_EQ((*clicks[0].element->frame)[0], 0.1) << "and its box";
  EXPECT_EQ(clicks[1].element->name, "Open") << "a click with words keeps them";
  ASSERT_TRUE(clicks[2].element);
  EXPECT_EQ(clicks[2].element->name, "Share") << "within a millisecond is the same click";
}

// A recording of a white window with "Export report" and "Cancel" written on it.
class ClickPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::text::open_text_recognizer()) GTEST_SKIP() << "no text recognition data here";
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "the test font is missing";
    const fs::path video = dir.path() / "window.mp4";
    const std::string text = "drawtext=fontfile=" + font + ":fontsize=20:fontcolor=black:y=150:";
    ASSERT_EQ(test::run_command("ffmpeg -v error -y -f lavfi -i color=white:s=640x360:d=2:r=10 -vf \"" + text +
                                "text='Export report':x=120," + text + "text='Cancel':x=460\" -pix_fmt yuv420p '" +
                                video.string() + "' 2>&1"),
              "");
    auto imported = import::import_video(video, dir.path() / "recording", [](double, double) {}, CancelFlag{});
    ASSERT_TRUE(imported && *imported) << (imported ? "cancelled" : imported.error().to_string());
    auto recording = LoadedRecording::load((*imported)->folder);
    ASSERT_TRUE(recording) << recording.error().to_string();
    s.recording = std::move(*recording);
    s.project.source_duration_ms = 2000;
    s.project.slices = {Slice::source(0, 2000)};
    s.clips = ClipCache::make(s.project.slices);
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Callout& c : edits::click_callout_drafts(s)) out.push_back(c.text);
    return out;
  }

  test::TempDir dir{"click-pictures"};
  EditorState s;
};

TEST_F(ClickPictures, AClickWithoutAnElementIsDraftedFromTheWordsUnderIt) {
  const double y = 162.0 / 360;
  s.recording.clicks = {{150.0 / 640, y, 0.5}, {300.0 / 640, 300.0 / 360, 1.0}, {480.0 / 640, y, 1.5}};
  s.recording.secure_presses = {1.5};  // the press on Cancel hit a password field
  EXPECT_EQ(texts(), (std::vector<std::string>{"", "", ""})) << "no words until the pictures are read";
  ASSERT_TRUE(test::eventually([&] { return !texts().at(0).empty(); }, std::chrono::seconds(120)));
  EXPECT_EQ(texts(), (std::vector<std::string>{"Click Export report", "", ""}))
      << "the empty spot has no words, the password field is not read";
  const auto& found = s.read_clicks.found();
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].element.frame);
  EXPECT_NEAR((*found[0].element.frame)[0], 120.0 / 640, 0.02);
}

}  // namespace
}  // namespace palvoro
