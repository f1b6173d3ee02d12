// The editor's small utilities: the agent view of the selection, the other
// recent project, the interactive-demos switch and the slide preview list.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include <cmath>

#include "editor/src/utilities/agent_marks.h"
#include "editor/src/utilities/agent_selection.h"
#include "editor/src/utilities/interactive_demos.h"
#include "editor/src/utilities/recent_project.h"
#include "editor/src/utilities/slide_preview_choices.h"
#include "editor/src/utilities/window_icon.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// The primary selection comes first, then multi_selection in its own order. A clip also carries
// its index in clips.ids, so id 12 gives 2. Clip 99 is not in that list and is still reported,
// with a null index.
TEST(AgentSelection, EveryKindInTheSelectionsOrderWithClipsByPosition) {
  EditorState state;
  state.clips.ids = {10, 11, 12};
  state.selected = {SelectionKind::Clip, 12};
  state.multi_selection = {
      {SelectionKind::Clip, 99},          {SelectionKind::Zoom, 3},          {SelectionKind::CameraLayout, 4},
      {SelectionKind::Mask, 5},           {SelectionKind::Loupe, 6},         {SelectionKind::NarrationClip, 7},
      {SelectionKind::VoiceoverTake, 8},  {SelectionKind::Callout, 9},       {SelectionKind::CameraTake, 1},
  };
  const nlohmann::json want = nlohmann::json::parse(R"([
    {"kind": "clips", "clip": 2, "id": 12},
    {"kind": "clips", "clip": null, "id": 99},
    {"kind": "zooms", "id": 3},
    {"kind": "camera_layouts", "id": 4},
    {"kind": "masks", "id": 5},
    {"kind": "lenses", "id": 6},
    {"kind": "narration", "id": 7},
    {"kind": "voiceovers", "id": 8},
    {"kind": "callouts", "id": 9},
    {"kind": "camera_takes", "id": 1}
  ])");
  // JSON arrays compare by position and object keys by name, so the order of the entries counts
  // here and the order of their fields does not.
  EXPECT_EQ(agent_view::selection_to_agent_json(state), want);
  EXPECT_EQ(agent_view::selection_to_agent_json(EditorState{}), nlohmann::json::array());
}

// Candidates are tried in list order. An entry that is missing, is a plain file or is the open
// project gets passed over.
TEST(RecentProject, TheFirstExistingFolderThatIsNotTheOpenOne) {
  TempDir dir{"recent"};
  const fs::path a = dir / "A.palvoro", b = dir / "B.palvoro", gone = dir / "Gone.palvoro";
  fs::create_directories(a);
  fs::create_directories(b);
  test::write_text(dir / "file.palvoro", "not a folder");
  const std::vector<fs::path> two{a, b};
  EXPECT_EQ(recent::other_project(two, a), b);
  // Comparing fs::path values with == is lexical and would see two different folders here, so the
  // open project has to be recognised by more than its spelling.
  EXPECT_EQ(recent::other_project(two, dir / "." / "A.palvoro"), b) << "the same folder spelt otherwise";
  EXPECT_EQ(recent::other_project(two, std::nullopt), a);
  const std::vector<fs::path> only_open{a};
  EXPECT_EQ(recent::other_project(only_open, a), std::nullopt);
  const std::vector<fs::path> skipped{gone, dir / "file.palvoro", b};
  // Gone.palvoro was never created and file.palvoro is no folder, so the third entry is the first
  // that qualifies.
  EXPECT_EQ(recent::other_project(skipped, a), b);
}

// The whole value has to match: nothing is trimmed, so "true " with a trailing space stays off, as
// do unset and empty.
TEST(InteractiveDemos, OnlyOneOrTrueInAnyCase) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {std::nullopt, false}, {"", false},    {"1", true},     {"true", true}, {"TRUE", true},
      {"True", true},        {"yes", false}, {"0", false},    {"2", false},   {"true ", false},
  };
  for (const auto& [value, on] : cases) EXPECT_EQ(interactive_demos_from(value), on) << value.value_or("(unset)");
}

TEST(SlidePreviewChoices, TitlesKindsAndTheChosenSlide) {
  std::vector<SlideItem> deck(4);
  deck[0].id = 1;
  deck[0].title = "Welcome";
  deck[1].id = 2;
  deck[1].title = "   ";
  // A title of nothing but spaces counts as none, so this slide is labelled by its template,
  // "Before / After".
  deck[1].template_ = SlideTemplate::BeforeAfter;
  deck[2].id = 3;
  deck[2].title = std::string(40, 'x');
  deck[3].id = 4;
  deck[3].title = "Ünïcödé titles are cut by characters, not bytes";
  // The order refers to slides by id, not by place in the deck. No slide has id 77, yet it keeps a
  // row with the fallback label, which makes six rows: the leading example and five ids.
  const std::vector<std::uint64_t> order{3, 1, 2, 4, 77};

  auto list = slide_preview::choices(order, deck, std::nullopt);
  ASSERT_EQ(list.size(), 6u);
  // Titles are cut at 32 characters. The accented one keeps 32 characters in 36 bytes, so a cut at
  // 32 bytes would end it four letters earlier.
  const std::vector<std::string> labels{"Example slide", std::string(32, 'x'), "Welcome", "Before / After",
                                        "Ünïcödé titles are cut by charac", "Example slide"};
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].label, labels[i]) << i;
  EXPECT_TRUE(list[0].selected);
  EXPECT_FALSE(list[0].slide);

  // Here 2 is a slide id. It stands third in the order, and the leading example row shifts it to
  // index 3.
  list = slide_preview::choices(order, deck, 2);
  EXPECT_FALSE(list[0].selected);
  EXPECT_TRUE(list[3].selected);
  EXPECT_EQ(list[3].slide, 2u);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& c) { return c.selected; }), 1);
}

TEST(WindowIcon, DecodedOnceAsA256SquareWithClearCorners) {
  const auto icon = app_icon::shared();
  ASSERT_EQ(icon->width, 256u);
  ASSERT_EQ(icon->height, 256u);
  // The pixel offsets below rely on this size: four bytes a pixel, rows stored one after another.
  // Pixel (128, 128) starts at (128 * 256 + 128) * 4 = 131584.
  ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // Both calls must return the same object, which shows that the picture is shared rather than
  // decoded again.
  EXPECT_EQ(icon.get(), app_icon::shared().get());
  const auto pixel = [&](std::size_t x, std::size_t y) { return &icon->rgba[(y * 256 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is clear";
  const std::uint8_t* mark = pixel(128, 128);
  EXPECT_EQ(std::vector<int>(mark, mark + 4), (std::vector<int>{0xFF, 0x8A, 0x5C, 0xFF})) << "the accent play mark";
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// Two or more words give the upper-cased first characters of the first two; a single word gives
// its first two characters as written. Blank names give "?". Accented letters count as one
// character and are upper-cased too.
TEST(AgentMarks, InitialsInCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"Claude Code", "CC"}, {"codex", "co"}, {"   ", "?"},        {"", "?"},
      {"x", "x"},           {"élan vital", "ÉV"}, {"ñu", "ñu"}, {"  open\tcode  agent ", "OC"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(agent_marks::initials(name), want) << name;
}

// A step lasts 0.45 and there are four, so 0.91 falls in step 2 and 1.8 wraps round to 0. NaN has
// to be caught before any conversion to int, which would be undefined for it.
TEST(AgentMarks, TheWaitingMarkFillsFromLeftToRight) {
  const std::pair<double, int> cases[] = {{0.0, 0},  {0.44, 0}, {0.45, 1}, {0.91, 2},
                                          {1.35, 3}, {1.8, 0},  {std::nan(""), 0}};
  for (const auto& [t, step] : cases) EXPECT_EQ(agent_marks::waiting_step(t), step) << t;
}

}  // namespace
}  // namespace palvoro::test
