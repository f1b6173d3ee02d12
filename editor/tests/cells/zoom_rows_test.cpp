// "Use 2.5× for every zoom (n)": shown only while some zoom differs, one
// undo step for all of them, a toast that offers to undo.

#include "editor/src/cells/zoom_rows.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/testing/testing.h"
#include "editor/tests/cells/drawn_area.h"

namespace palvoro::test {
namespace {

// Starts each test from four zooms at 2, 2.5, 3 and 2.5, a mix in which some zooms already have
// the level that gets applied.
class ZoomRows : public ::testing::Test {
 protected:
  void SetUp() override {
    state = EditorState::make(Project::create("/nonexistent/recording", 10000, {}), LoadedRecording{}, Style::defaults(),
                              std::nullopt);
    // The state's clock source gives the same time on each call, so real time does not enter
    // through it.
    state.clock_source = [] { return 1000.0; };
    std::vector<ZoomItem> zooms;
    for (double level : {2.0, 2.5, 3.0, 2.5}) {
      ZoomItem z;
      // The size is read before the push, so the ids run from 1 to 4 and the starts are 0, 1000,
      // 2000 and 3000. Each zoom lasts 500 ms, so none overlap.
      z.id = zooms.size() + 1;
      z.source_start_ms = 1000.0 * double(zooms.size());
      z.source_end_ms = z.source_start_ms + 500;
      z.level = level;
      zooms.push_back(z);
    }
    state.project.zooms = zooms;
  }
  std::vector<double> levels() const {
    std::vector<double> out;
    for (const ZoomItem& z : state.project.zooms) out.push_back(z.level);
    return out;
  }
  EditorState state;
  std::vector<EditorEffect> effects;
  DrawnArea area{{{0, 0}, {340, 200}}};
};

TEST_F(ZoomRows, TheButtonSetsEveryZoomInOneStepAndOffersUndo) {
  auto draw = [&](ui_kit::Ui& ui) { cells::use_level_for_every_zoom(ui, state, 2.5, effects); };
  area.frame(draw);
  // The number in the label counts the zooms that would change: 2.0 and 3.0 differ from 2.5, the
  // other two do not.
  ASSERT_TRUE(area.host.find_access("Use 2.5× for every zoom (2)"));
  const std::size_t steps = state.journal.entries.size();
  area.click(draw, "Use 2.5× for every zoom (2)");
  EXPECT_EQ(levels(), (std::vector<double>{2.5, 2.5, 2.5, 2.5}));
  // Two zooms changed but the journal grew by one, which is why the single undo at the end brings
  // back both old levels.
  EXPECT_EQ(state.journal.entries.size(), steps + 1);
  ASSERT_TRUE(state.journal.head_label());
  EXPECT_EQ(*state.journal.head_label(), "Zoom 2.5×");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].title, "2 zooms set to 2.5×");
  EXPECT_EQ(effects[0].action, "Undo");
  EXPECT_EQ(effects[0].command, EditorCommand::of(CommandTag::Undo));
  // Every zoom has the level now: no button.
  area.frame(draw);
  EXPECT_FALSE(area.host.find_access("Use 2.5× for every zoom (2)"));
  ASSERT_TRUE(state.undo());
  EXPECT_EQ(levels(), (std::vector<double>{2.0, 2.5, 3.0, 2.5}));
}

// Levels are held between 1 and 8, so 12 becomes 8 and 0.2 becomes 1, while a NaN leaves the zooms
// alone. The result counts changed zooms: applying 2 skips the first, giving 3.
TEST_F(ZoomRows, LevelsAreKeptInRangeAndNeverNotANumber) {
  struct Case {
    const char* name;
    double level;
    std::size_t changed;
    std::vector<double> after;
  } cases[] = {
      {"above the range", 12, 4, {8, 8, 8, 8}},
      {"below the range", 0.2, 4, {1, 1, 1, 1}},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, {2.0, 2.5, 3.0, 2.5}},
      {"one zoom already at it", 2.0, 3, {2, 2, 2, 2}},
  };
  for_each_case(cases, [&](const Case& c) {
    // Called by hand because the edit changes the shared state, and each case counts from the four
    // starting levels.
    SetUp();
    EXPECT_EQ(cells::set_every_zoom_level(state, c.level), c.changed);
    EXPECT_EQ(levels(), c.after);
  });
  SetUp();
  // With every zoom already at the level asked for, the call must return 0 and also leave no empty
  // undo step.
  for (ZoomItem& z : state.project.zooms) z.level = 3;
  const std::size_t steps = state.journal.entries.size();
  EXPECT_EQ(cells::set_every_zoom_level(state, 3), 0u);
  EXPECT_EQ(state.journal.entries.size(), steps);
  EXPECT_EQ(cells::plain_level(2.5), "2.5");
  EXPECT_EQ(cells::plain_level(2), "2");
}

}  // namespace
}  // namespace palvoro::test
