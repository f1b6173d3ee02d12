// Clicks the recording left without words, read from the recorded picture:
// the words under the pointer, the drafts that follow once the reading has
// answered, and the presses on a password field that are never read.

#include "editor/src/state/click_reading.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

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

// What the recogniser makes of strokes, icons and unclear text is not a
// name: such readings give no callout, and do not join a label beside them.
TEST(ClickReading, ReadingsThatAreNotWordsGiveNoName) {
  const std::vector<RecognizedLine> lines = {
      {"\u2014E ea", {{100, 100, 14, 20, 92}, {120, 100, 22, 20, 41}}},
      {"Ss Eo", {{100, 200, 20, 20, 48}, {126, 200, 20, 20, 52}}},
      {"| Publish", {{300, 300, 3, 20, 95}, {308, 300, 70, 20, 96}}},
      {"ee", {{100, 400, 20, 20, 93}}},
      {"X Next\u2026", {{500, 400, 12, 20, 80}, {520, 400, 50, 20, 95}}},
  };
  struct Case {
    const char* name;
    double x, y;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"a dash read as a letter, and a word read unsure", 110, 110, std::nullopt},
      {"letters read unsure", 110, 210, std::nullopt},
      {"a bar beside a label stays out of it", 340, 310, "Publish"},
      {"on the bar itself: the label beside it", 301, 310, "Publish"},
      {"a single letter read unsure", 505, 410, "Next\u2026"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto got = click_reading::words_at(lines, c.x, c.y, 1000, 500);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? got->name : "");
    if (got) {
      EXPECT_EQ(got->name, *c.want);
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
  // The copy an agent's read answers from names the click by what was read.
  const EditorState copy = s.copy_for_reading();
  const std::vector<LabelledClick> named = edits::labelled_clicks(copy);
  ASSERT_FALSE(named.empty());
  ASSERT_TRUE(named[0].element);
  EXPECT_EQ(named[0].element->name, "Export report");
}

// A recogniser that names whatever it is shown "Export", and can be told
// what to do as it reads.
class NamingRecognizer final : public platform::text::TextRecognizer {
 public:
  explicit NamingRecognizer(std::function<void(int)> on_read = {}) : on_read_(std::move(on_read)) {}
  std::uint32_t max_image_dimension() const override { return 0; }
  Result<std::vector<RecognizedLine>> recognize(std::span<const std::uint8_t>, std::uint32_t width,
                                                std::uint32_t height) override {
    ++reads;
    if (on_read_) on_read_(reads);
    // One word across the middle of the picture, clear of its edges.
    const double w = width, h = height;
    return std::vector<RecognizedLine>{{"Export", {WordBox{w / 4, h / 8, w / 2, h * 3 / 4, 95}}}};
  }
  int reads = 0;

 private:
  std::function<void(int)> on_read_;
};

// A reading cut off half way (the program ended during a recognition)
// leaves the clicks it had read with the recording, and the next reading
// reads only the others.
TEST_F(ClickPictures, AReadingCutOffKeepsWhatItReadAndTheNextReadsOnlyTheRest) {
  std::vector<feed::FeedSource> sources;
  for (const SessionSpan& span : s.recording.sessions)
    sources.push_back(feed::FeedSource{std::nullopt, s.recording.folder / span.folder, span.start, span.speed});
  ASSERT_FALSE(sources.empty());
  const std::vector<click_reading::Request> clicks{
      {200, {150.0 / 640, 162.0 / 360}}, {600, {150.0 / 640, 162.0 / 360}},
      {1000, {480.0 / 640, 162.0 / 360}}, {1400, {480.0 / 640, 162.0 / 360}}};
  const fs::path kept = s.recording.folder / "click-words.json";

  // What is on disk while the third click is being read is what an end
  // there leaves.
  std::string left_at_the_third;
  CancelFlag closed;
  NamingRecognizer* first = nullptr;
  const auto cut = click_reading::read_kept_with(s.recording.folder, sources, clicks, closed, [&] {
    auto r = std::make_unique<NamingRecognizer>([&](int read) {
      if (read != 3) return;
      left_at_the_third = fs::exists(kept) ? test::read_text(kept) : "";
      closed.cancel();
    });
    first = r.get();
    return Result<std::unique_ptr<platform::text::TextRecognizer>>(std::move(r));
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->reads, 3);
  const auto at_the_third = nlohmann::json::parse(left_at_the_third, nullptr, false);
  ASSERT_TRUE(at_the_third.is_object()) << left_at_the_third;
  ASSERT_EQ(at_the_third["clicks"].size(), 2u) << "each click is kept as it is read:\n" << left_at_the_third;
  EXPECT_EQ(at_the_third["clicks"][1]["name"], "Export");

  // Opened again after that end: the two kept are found at once, only the
  // other two are read.
  test::write_text(kept, left_at_the_third);
  NamingRecognizer* second = nullptr;
  const auto found = click_reading::read_kept_with(s.recording.folder, sources, clicks, CancelFlag{}, [&] {
    auto r = std::make_unique<NamingRecognizer>();
    second = r.get();
    return Result<std::unique_ptr<platform::text::TextRecognizer>>(std::move(r));
  });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->reads, 2);
  ASSERT_EQ(found.size(), 4u);
  for (const auto& f : found) EXPECT_EQ(f.element.name, "Export") << f.source_ms;
  EXPECT_EQ(nlohmann::json::parse(test::read_text(kept))["clicks"].size(), 4u);

  // Read whole, nothing is read again.
  bool opened = false;
  EXPECT_EQ(click_reading::read_kept_with(s.recording.folder, sources, clicks, CancelFlag{}, [&] {
              opened = true;
              return Result<std::unique_ptr<platform::text::TextRecognizer>>(std::make_unique<NamingRecognizer>());
            }).size(),
            4u);
  EXPECT_FALSE(opened);
}

// A recording of a light window with buttons whose labels are light on
// colour, large and bold, beside one dark on a light colour.
class ButtonPictures : public ::testing::Test {
 protected:
  struct Button {
    const char* label;
    const char* face;
    const char* ink;
    int x, y, w, h, size;
  };
  // "Save" as the recorded demo window draws it: 36 px bold white on green.
  static constexpr Button kButtons[] = {
      {"Save", "0x18a030", "white", 1000, 560, 240, 110, 36},
      {"Publish", "0x2563eb", "white", 760, 600, 200, 60, 28},
      {"Share", "0xea580c", "white", 520, 600, 160, 48, 22},
      {"Undo", "0xfde047", "0x1f2937", 100, 80, 120, 36, 16},
  };

  void SetUp() override {
    if (!platform::text::open_text_recognizer()) GTEST_SKIP() << "no text recognition data here";
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "the test font is missing";
    std::string filters =
        "drawtext=fontfile=" + font + ":fontsize=15:fontcolor=0x222222:x=300:y=200:text='Name your project'";
    for (const Button& b : kButtons) {
      filters += fmt::format(",drawbox=x={}:y={}:w={}:h={}:color={}:t=fill", b.x, b.y, b.w, b.h, b.face);
      filters += fmt::format(
          ",drawtext=fontfile={}:fontsize={}:fontcolor={}:text='{}':x={}+({}-text_w)/2:y={}+({}-text_h)/2", font,
          b.size, b.ink, b.label, b.x, b.w, b.y, b.h);
    }
    const fs::path video = dir.path() / "buttons.mp4";
    ASSERT_EQ(test::run_command("ffmpeg -v error -y -f lavfi -i color=0xf4f4f5:s=1280x720:d=3:r=10 -vf \"" + filters +
                                "\" -pix_fmt yuv420p '" + video.string() + "' 2>&1"),
              "");
    auto imported = import::import_video(video, dir.path() / "recording", [](double, double) {}, CancelFlag{});
    ASSERT_TRUE(imported && *imported) << (imported ? "cancelled" : imported.error().to_string());
    auto recording = LoadedRecording::load((*imported)->folder);
    ASSERT_TRUE(recording) << recording.error().to_string();
    recording->clicks.clear();
    double t = 0.5;
    for (const Button& b : kButtons) {
      recording->clicks.push_back({(b.x + b.w / 2.0) / 1280, (b.y + b.h / 2.0) / 720, t});
      t += 0.5;
    }
    open(s, std::move(*recording));
  }

  static void open(EditorState& state, LoadedRecording recording) {
    state.recording = std::move(recording);
    state.project.source_duration_ms = 3000;
    state.project.slices = {Slice::source(0, 3000)};
    state.clips = ClipCache::make(state.project.slices);
  }

  static std::vector<std::string> texts(EditorState& state) {
    std::vector<std::string> out;
    for (const Callout& c : edits::click_callout_drafts(state)) out.push_back(c.text);
    return out;
  }

  test::TempDir dir{"button-pictures"};
  EditorState s;
};

TEST_F(ButtonPictures, LightLabelsOnColourAreNamedAndReadOnce) {
  const std::vector<std::string> want{"Click Save", "Click Publish", "Click Share", "Click Undo"};
  ASSERT_TRUE(test::eventually([&] { return !texts(s).empty() && !s.read_clicks.found().empty(); },
                               std::chrono::seconds(120)));
  EXPECT_EQ(texts(s), want);
  ASSERT_TRUE(fs::exists(s.recording.folder / "click-words.json")) << "what was read is kept with the recording";

  // Opened again with its pictures gone: the words come from what was kept
  // at once, in the first drafts, and nothing is decoded or read.
  LoadedRecording again = s.recording;
  std::vector<fs::path> videos;
  for (const auto& e : fs::recursive_directory_iterator(s.recording.folder))
    if (e.path().extension() == ".mp4" || e.path().extension() == ".m4s") videos.push_back(e.path());
  ASSERT_FALSE(videos.empty());
  for (const fs::path& v : videos) fs::remove(v);
  EditorState second;
  open(second, std::move(again));
  EXPECT_EQ(texts(second), want);
}

}  // namespace
}  // namespace palvoro
