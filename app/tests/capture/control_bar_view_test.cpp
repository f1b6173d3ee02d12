/*
 * Drives the control bar and countdown views as a person would, through painting, clicks and keys.
 * Painting registers zones by number, each with its tooltip, and a click on a zone runs the
 * command of the same number. What the views ask of the program is collected by PostedActions in
 * the order of the clicks. The state is shared with the view, so a change a test makes shows at
 * the next paint. Views read the real clock, so the exact times are left to the tests of the
 * state.
 */
#include <gtest/gtest.h>

#include "app/src/capture/control_bar.h"
#include "app/src/capture/countdown.h"
#include "app/tests/capture/view_harness.h"

namespace palvoro::control_bar {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;

// The order of the members matters: they are built from top to bottom, the view needs the state
// and the rig needs the view.
struct BarRig {
  std::shared_ptr<ControlBarState> state = std::make_shared<ControlBarState>();
  ControlBarView view{state};
  ViewRig rig{view, kBarWidth, kBarHeight};
};

TEST(ControlBarView, ButtonsTheirTooltipsAndTheActionsTheyPost) {
  BarRig b;
  b.state->stop_label = "Ctrl+Alt+Shift+2";
  b.state->pause_label = "Ctrl+Alt+P";
  b.state->elapsed = 75;
  b.state->has_level = true;
  float level = 0.5f;
  // The source refers to the local `level`, which therefore has to live as long as the bar is
  // painted.
  b.state->level_source = [&] { return level; };
  const auto painted = b.rig.paint(0.3, 2);
  capture::testing::write_png(painted.pixmap, "control-bar-recording");
  EXPECT_TRUE(painted.wants_another_frame);
  ASSERT_TRUE(painted.zone(1));
  EXPECT_EQ(painted.zone(1)->tooltip, "Pause  Ctrl+Alt+P");
  EXPECT_EQ(painted.zone(2)->tooltip, "Restart this take");
  EXPECT_EQ(painted.zone(5)->tooltip, "Stop recording  Ctrl+Alt+Shift+2");
  // Zones are placed in the view's own coordinates, here measured back from the right end of the
  // bar.
  EXPECT_EQ(painted.zone(5)->rect.x, kBarWidth - 84);

  PostedActions posted;
  b.rig.click(1);
  b.rig.click(2);
  b.rig.click(3);
  b.rig.click(5);
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<actions::TogglePause>(got[0]));
  EXPECT_TRUE(std::holds_alternative<actions::RestartTake>(got[1]));
  EXPECT_TRUE(std::holds_alternative<actions::AddMarker>(got[2]));
  EXPECT_TRUE(std::holds_alternative<actions::StopRecording>(got[3]));
}

TEST(ControlBarView, PausedDisablesTheMarkerAndTheQuestionReplacesTheBar) {
  BarRig b;
  b.state->paused = true;
  auto painted = b.rig.paint(0, 1);
  capture::testing::write_png(painted.pixmap, "control-bar-paused");
  EXPECT_EQ(painted.zone(1)->tooltip, "Resume");
  EXPECT_FALSE(painted.zone(3));  // disabled: no zone to click

  PostedActions posted;
  // Opens the question within the view; nothing is posted until it is answered, as the empty
  // take() below shows.
  b.rig.click(4);
  painted = b.rig.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "control-bar-discard-question");
  EXPECT_FALSE(painted.zone(1));
  ASSERT_TRUE(painted.zone(6) && painted.zone(7));
  EXPECT_EQ(painted.zone(6)->tooltip, "Keep recording  esc");
  EXPECT_TRUE(posted.take().empty());
  // Escape closes the question and posts nothing; Discard posts.
  EXPECT_TRUE(b.rig.key(53));
  // With the question closed the same key is no longer taken, so it stays free for others.
  EXPECT_FALSE(b.rig.key(53));
  b.rig.click(4);
  b.rig.click(7);
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<actions::DiscardRecording>(got[0]));
}

TEST(ControlBarView, NoticeShowsAsAGlyphWithItsTextAsTooltip) {
  BarRig b;
  // Stamped with the present time because a notice runs out after 8 s; an old stamp would leave no
  // glyph to find.
  b.state->notice = Notice{"Your pointer is enlarged", Clock::now()};
  const auto painted = b.rig.paint(0, 1);
  ASSERT_TRUE(painted.zone(8));
  EXPECT_EQ(painted.zone(8)->tooltip, "Your pointer is enlarged");
}

TEST(ControlBarPlacement, SavedOriginHalfOffTheWorkAreaIsIgnored) {
  Display d;
  d.frame = {0, 0, 1440, 900};
  d.visible_frame = {0, 40, 1440, 860};
  const std::vector<Display> all{d};
  // At x = 1300 only 140 of the bar's 388 points would show, so the saved place is dropped for the
  // default: centred at (1440 - 388) / 2 = 526, and 28 above the work area's bottom at 40.
  EXPECT_EQ(initial_frame(d, all, capture::Point{1300, 400}, std::nullopt), (Rect{526, 68, 388, 48}));
  EXPECT_EQ(initial_frame(d, all, capture::Point{100, 400}, std::nullopt), (Rect{100, 400, 388, 48}));
  // Kept clear of the recorded area at the bottom centre: above it, its
  // shadow too.
  EXPECT_EQ(initial_frame(d, all, std::nullopt, Rect{200, 40, 1000, 600}), (Rect{506, 682, 388, 48}));
}

}  // namespace
}  // namespace palvoro::control_bar

namespace palvoro::countdown {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;

TEST(CountdownView, DrawsTheCountAndStartingLooksAndAnswersKeys) {
  auto state = std::make_shared<CountdownState>();
  // Ends on the real clock, so the test asks for another frame and no zones but not for a certain
  // number, which a slow run could change.
  state->deadline = Clock::now() + std::chrono::milliseconds(2500);
  CountdownView view(state);
  ViewRig rig(view, kWidth, kHeight);
  auto painted = rig.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "countdown-counting");
  EXPECT_TRUE(painted.wants_another_frame);
  EXPECT_TRUE(painted.zones.empty());
  // Set by hand, well before the deadline; the keys below are answered in this look too.
  state->starting = true;
  state->esc_goes_back = true;
  painted = rig.paint(0.5, 2);
  capture::testing::write_png(painted.pixmap, "countdown-starting");

  PostedActions posted;
  EXPECT_TRUE(rig.key(36));
  EXPECT_TRUE(rig.key(49));
  EXPECT_TRUE(rig.key(53));
  EXPECT_FALSE(rig.key(0));
  // There are no zones to click, so the press goes by position. It posts a start although it
  // returns false.
  EXPECT_FALSE(rig.press(140, 270));  // a press on the hint pill counts, and is not captured
  const auto got = posted.take();
  // Two starting keys, the cancel and the press; the unknown key posted nothing.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<actions::CountdownStartNow>(got[0]));
  EXPECT_TRUE(std::holds_alternative<actions::CountdownCancel>(got[2]));
  EXPECT_TRUE(std::holds_alternative<actions::CountdownStartNow>(got[3]));
}

}  // namespace
}  // namespace palvoro::countdown
