// The quick-export and finishing panels drawn headless: what each state
// shows, which action each button posts, and how the finishing bar moves.

#include <gtest/gtest.h>

#include "app/src/quick_export/export_panel.h"
#include "app/src/quick_export/finishing_panel.h"
#include "app/tests/capture/view_harness.h"

namespace palvoro::quick_export {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;
using capture::testing::write_png;
using Clock = std::chrono::steady_clock;

// The fixed texts leave the status as the one thing that differs between cases. The state is
// shared, so a test can change it after a view was built on it and the next painting shows the
// change.
std::shared_ptr<PanelState> state_with(PanelStatus status) {
  auto s = std::make_shared<PanelState>();
  s->name = "Recording";
  s->duration = "0:42";
  s->description = "MP4 \u00b7 1080p \u00b7 60 fps \u00b7 H.264 \u00b7 Social media";
  s->status = std::move(status);
  return s;
}

// Sorted, so the order in which zones are painted does not matter; expected lists must name their
// ids in ascending order.
std::vector<std::uint32_t> zone_ids(const capture::testing::Painted& p) {
  std::vector<std::uint32_t> ids;
  for (const HitZone& z : p.zones) ids.push_back(z.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(QuickExportPanel, EachStatusShowsItsButtons) {
  struct Case {
    const char* name;
    PanelStatus status;
    std::vector<std::uint32_t> buttons;
    std::string close_tooltip;
  };
  const std::vector<Case> cases = {
      {"ready", status::Ready{}, {kClose, kSave, kCopy, kEdit}, "Close"},
      {"exporting", status::Exporting{false, 0.4, "Exporting the video\u2026"}, {kClose, kCancel},
       "Close (the export goes on)"},
      {"saved", status::Saved{false, "/home/me/Videos/Palvoro/Exports/Demo 1.mp4"}, {kClose, kEdit, kReveal}, "Close"},
      {"copied", status::Saved{true, "/tmp/Demo-1.mp4"}, {kClose, kSave, kEdit}, "Close"},
      {"failed",
       status::Failed{"The disk is full (12 MB left), so the export couldn\u2019t be finished. Free up space or "
                      "choose another folder, then try again."},
       {kClose, kSave, kEdit},
       "Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = state_with(c.status);
    ExportPanelView view(s);
    ViewRig rig(view, kPanelWidth, kPanelHeight);
    // Painted at scale 2, while zones keep unscaled units: the close button's place is compared as
    // it stands, but the point (200, 50) is read at pixel (400, 100).
    auto painted = rig.paint(0, 2);
    write_png(painted.pixmap, std::string("quick-export-") + c.name);
    EXPECT_EQ(zone_ids(painted), c.buttons);
    const HitZone* close = painted.zone(kClose);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->tooltip, c.close_tooltip);
    // The close button sits 10 from the top and 36 from the right.
    EXPECT_EQ(close->rect.x, kPanelWidth - 36);
    EXPECT_EQ(close->rect.y, 10);
    // The card's colour fills the middle of the panel.
    const auto px = capture::testing::pixel(painted.pixmap, 2 * 200, 2 * 50);
    EXPECT_EQ((std::array<std::uint8_t, 4>{px[0], px[1], px[2], px[3]}), (std::array<std::uint8_t, 4>{0x1b, 0x1b, 0x1d, 255}));
  }
}

TEST(QuickExportPanel, ButtonsPostTheirActionsAndSavingWaitsForTheRunningExport) {
  PostedActions posted;
  auto s = state_with(status::Ready{});
  ExportPanelView view(s);
  ViewRig rig(view, kPanelWidth, kPanelHeight);
  rig.paint();
  for (std::uint32_t b : {kSave, kCopy, kEdit, kClose}) rig.click(b);
  // take() hands over what was posted since the last take(), so the later check sees the Cancel
  // click alone.
  EXPECT_EQ(posted.take(), (std::vector<actions::Action>{actions::QuickExport{false}, actions::QuickExport{true},
                                                         actions::OpenQuickExport{}, actions::DismissQuickExport{}}));

  // While exporting, "Save MP4" and "Copy" do nothing even when asked.
  s->status = status::Exporting{true, 0.5, "Exporting for the clipboard\u2026"};
  EXPECT_EQ(button_action(*s, kSave), std::nullopt);
  EXPECT_EQ(button_action(*s, kCopy), std::nullopt);
  // Cancel was not among the buttons of the Ready status, so the new status has to be painted
  // before its button can be clicked.
  rig.paint();
  rig.click(kCancel);
  EXPECT_EQ(posted.take(), std::vector<actions::Action>{actions::CancelQuickExport{}});

  // After a copy, button 2 saves to the folder; "Try again" after a failed
  // copy saves too; a saved file is shown in the file manager.
  s->status = status::Saved{true, "/tmp/a.mp4"};
  EXPECT_EQ(button_action(*s, kSave), std::optional<actions::Action>(actions::QuickExport{false}));
  // Failed is built from its text alone and does not say whether a copy was wanted, so trying
  // again means saving.
  s->status = status::Failed{"no"};
  EXPECT_EQ(button_action(*s, kSave), std::optional<actions::Action>(actions::QuickExport{false}));
  EXPECT_EQ(button_action(*s, kReveal), std::optional<actions::Action>(actions::RevealQuickExport{}));
}

TEST(QuickExportPanel, HandleOperationsSetTheStatus) {
  // The operations need a panel window only to repaint; a state alone shows
  // what they write.
  ExportPanel panel{nullptr, nullptr, state_with(status::Ready{})};
  // The order differs: set_stage takes label, copy flag, fraction, while Exporting lists copy
  // flag, fraction, label.
  set_stage(panel, "Analyzing the camera\u2026 1 of 2", true, 0.25);
  EXPECT_EQ(panel.state->status, PanelStatus(status::Exporting{true, 0.25, "Analyzing the camera\u2026 1 of 2"}));
  set_frames(panel, false, 0.5);
  EXPECT_EQ(panel.state->status, PanelStatus(status::Exporting{false, 0.5, "Exporting the video\u2026"}));
  set_frames(panel, true, 0.6);
  EXPECT_EQ(std::get<status::Exporting>(panel.state->status).label, "Exporting for the clipboard\u2026");
  // The flag says that the export was cancelled: with true the text is dropped and the panel is
  // Ready again, with false the text becomes the failure shown.
  set_failed(panel, true, "Cancelled");
  EXPECT_EQ(panel.state->status, PanelStatus(status::Ready{}));
  set_failed(panel, false, "broken");
  EXPECT_EQ(panel.state->status, PanelStatus(status::Failed{"broken"}));
  set_done(panel, true, "/tmp/x.mp4");
  EXPECT_EQ(panel.state->status, PanelStatus(status::Saved{true, "/tmp/x.mp4"}));
  set_start_failed(panel, "starting thread quick-export: Resource temporarily unavailable");
  EXPECT_EQ(panel.state->status,
            PanelStatus(status::Failed{"starting thread quick-export: Resource temporarily unavailable"}));

  Display d;
  d.frame = {0, 0, 1920, 1080};
  d.visible_frame = {0, 40, 1920, 1040};
  const Rect f = panel_frame(d);
  // Placed 24 in from the corner of the visible frame, not of the whole display: x = 0 + 24 and y
  // = 40 + 24 = 64.
  EXPECT_EQ(f, (Rect{24, 64, kPanelWidth, kPanelHeight}));
}

TEST(FinishingPanel, TheBarNeverMovesBackBetweenStepsAndStopsWhenFixed) {
  const auto t0 = Clock::now();
  finishing::FinishingState s;
  s.stage_at = t0;
  EXPECT_DOUBLE_EQ(finishing::target_fraction(s, t0), 0.0);
  // Two seconds into step 0 the bar is at 90% of its range.
  EXPECT_NEAR(finishing::target_fraction(s, t0 + std::chrono::seconds(2)), 0.55 * 0.9, 1e-9);
  // Step 0 covers 0 to 0.55, so 90% of it is 0.495. Nine seconds give the same value as two: time
  // alone does not carry the bar to the end of a step, which takes a change of `stage`.
  EXPECT_NEAR(finishing::target_fraction(s, t0 + std::chrono::seconds(9)), 0.55 * 0.9, 1e-9);
  // Step 1 starts where step 0's range ends.
  s.stage = 1;
  s.stage_at = t0 + std::chrono::seconds(2);
  // With `stage_at` moved along with `stage`, no time has passed in the new step and the bar
  // stands at 0.55. That is ahead of the 0.495 where step 0 waited, so it does not jump back.
  EXPECT_DOUBLE_EQ(finishing::target_fraction(s, s.stage_at), 0.55);
  s.stage = 3;
  EXPECT_DOUBLE_EQ(finishing::target_fraction(s, s.stage_at), 1.0);
  s.stage = 2;
  s.fixed_fraction = 0.5;
  // A fixed fraction replaces the elapsed time: step 2 starts at 0.9 and is 0.08 wide, which gives
  // 0.9 + 0.04 = 0.94. The time passed in lies before `stage_at` and plays no part.
  EXPECT_DOUBLE_EQ(finishing::target_fraction(s, t0), 0.9 + 0.08 * 0.5);

  Display d;
  d.frame = {0, 0, 1920, 1080};
  // Centred across the display, (1920 - 340) / 2 = 790, with 28 left between the panel and the
  // frame's far edge.
  EXPECT_EQ(finishing::panel_frame(d), (Rect{790, 1080 - 28 - 84, 340, 84}));

  for (std::uint8_t stage : {0, 3}) {
    auto st = std::make_shared<finishing::FinishingState>();
    st->stage = stage;
    st->stage_at = Clock::now() - std::chrono::seconds(1);
    finishing::FinishingView view(st);
    ViewRig rig(view, finishing::kWidth, finishing::kHeight);
    auto painted = rig.paint(1.0, 2);
    write_png(painted.pixmap, "finishing-step-" + std::to_string(stage));
    // Unlike the export panel, this one has nothing to click, not even a close button.
    EXPECT_TRUE(painted.zones.empty());
    // The bar keeps the panel painting while it eases.
    EXPECT_TRUE(painted.wants_another_frame);
  }
}

}  // namespace
}  // namespace palvoro::quick_export
