// The restart marks of the captions lane drawn headless: which marks are
// drawn, their hover texts, and a click moving the playhead and selecting
// the restart.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/timeline/restart_marks.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::restart_marks {
namespace {

TEST(RestartMarks, HoverTextsNameTheKindTheTakesFromThreeAndTheLength) {
  EXPECT_EQ(hover_text({"a", 3, false, 1000, 5200}), "False start · 3 takes · 4.2s — click to fix it or keep it");
  EXPECT_EQ(hover_text({"a", 2, false, 1000, 5200}), "False start · 4.2s — click to fix it or keep it");
  EXPECT_EQ(hover_text({"a", 2, true, 0, 75000}), "Repeated line · 1:15 — click to fix it or keep it");
  EXPECT_EQ(hover_text({"a", 2, true, 500, 100}), "Repeated line · 0.0s — click to fix it or keep it");
}

class RestartMarksLane : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    state.emplace(EditorState::make(std::move(p), LoadedRecording{}, Style::defaults(), dir / "demo.palvoro"));
    ui_kit::install(host);
  }
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {1000, 100};
    ui_kit::Ui root = host.begin_frame(in);
    show(root, *state, view, restarts, selected, ui_kit::make_id("captions"), {{0, 20}, {1000, 60}});
    host.end_frame();
    time += 1.0 / 60;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& n : host.access_nodes()) out.push_back(n.label);
    return out;
  }

  test::TempDir dir{"restart-marks"};
  ui_kit::Host host;
  std::optional<EditorState> state;
  View view{0.1, 2000, 0, 1000};  // 2 s to 12 s across 1000 px
  std::vector<DetectedRestart> restarts;
  std::optional<SelectedRestart> selected;
  double time = 1;
};

TEST_F(RestartMarksLane, MarksJustBeforeTheViewStillShowAndAClickSelectsTheRestart) {
  restarts = {{"early", 2, false, 0, 1850},  // ends 15 px before the view: skipped
              {"near", 2, false, 0, 1870},   // ends 13 px before: drawn
              {"here", 2, true, 4000, 4010},  // shorter than 4 px: a 22 px pill
              {"later", 2, false, 20000, 21000}};
  frame();
  const auto l = labels();
  ASSERT_EQ(l.size(), 2u);
  const auto& pill = host.access_nodes()[1].rect;
  EXPECT_FLOAT_EQ(pill.width(), 22);
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, pill.center());
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->restart.text, "here");
  EXPECT_EQ(state->playhead_ms, 4000);
}

}  // namespace
}  // namespace palvoro::restart_marks
