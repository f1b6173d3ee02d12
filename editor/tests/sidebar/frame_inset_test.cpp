// The Frame tab's inset: the origin a point of its pad gives, and the
// section used in the editor window.
#include <gtest/gtest.h>

#include "editor/src/sidebar/frame_tab.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

TEST(InsetOriginPad, PointsToOrigins) {
  const ui_kit::Rect pad{{100, 50}, {232, 126}};  // 132 × 76, centre (166, 88)
  struct Case {
    ui_kit::Vec2 at;
    Pair32 want;
  };
  const Case cases[] = {
      {{166, 88}, {0, 0}},
      {{166 + 56, 88}, {1, 0}},         // the inner edge: all the way
      {{166 - 28, 88 + 14}, {-0.5f, 0.5f}},
      {{0, 1000}, {-1, 1}},             // beyond the pad: held at the ends
      {{std::nanf(""), 88}, {0, 0}},
  };
  for (const auto& c : cases) {
    const Pair32 got = frame_tab::inset_origin_at(pad, c.at);
    EXPECT_FLOAT_EQ(got[0], c.want[0]) << c.at.x << "," << c.at.y;
    EXPECT_FLOAT_EQ(got[1], c.want[1]) << c.at.x << "," << c.at.y;
  }
}

class FrameInsetDrawn : public PanelFixture {};

TEST_F(FrameInsetDrawn, RowsFollowTheSizeAndTheOriginIsOneStepEach) {
  open_project();
  editor.tab = InspectorTab::Frame;
  frame();
  click_control("More settings");
  click_control("Inset");
  ASSERT_TRUE(scrolled_to("Size"));
  EXPECT_FALSE(node("Origin"));
  EXPECT_FALSE(node("Title bar"));

  editor.project->style.inset.size = 1;
  const std::size_t before = editor.project->journal.entries.size();
  ASSERT_TRUE(scrolled_to("Title bar"));
  ASSERT_TRUE(node("Origin"));
  click_control("Title bar");
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Inset");
  EXPECT_EQ(editor.project->style.inset.origin, (Pair32{0, 1}));

  // A drag across the pad is one step, ending where it let go.
  const auto* pad = in_view("Inset origin");
  ASSERT_TRUE(pad);
  const ui_kit::Rect r = pad->rect;
  drag(r.center(), {r.min.x - 20, r.center().y}, 12);
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 2);
  EXPECT_EQ(editor.project->style.inset.origin, (Pair32{-1, 0}));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "frame-inset.png").string()));

  // A double-click on the pad evens the band again, in one more step.
  const ui_kit::Vec2 off_centre{r.min.x + 10, r.min.y + 10};
  click(off_centre);
  ui_kit::FrameInput twice;
  twice.pointer = off_centre;
  twice.double_click = true;
  frame(twice);
  frame();
  EXPECT_EQ(editor.project->style.inset.origin, (Pair32{0, 0}));
  EXPECT_EQ(head(), "Inset");
}

// The section's header carries the band's switch: on gives a band of the
// default depth, off takes it away, one undo step each.
TEST_F(FrameInsetDrawn, TheHeadersSwitchTurnsTheBandOnAndOff) {
  open_project();
  editor.tab = InspectorTab::Frame;
  frame();
  click_control("More settings");
  ASSERT_EQ(editor.project->style.inset.size, 0);
  ASSERT_TRUE(scrolled_to("Enable Inset"));
  const std::size_t before = editor.project->journal.entries.size();
  click_control("Enable Inset");
  EXPECT_GT(editor.project->style.inset.size, 0);
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Inset");
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "frame-inset-switch.png").string()));
  click_control("Enable Inset");
  EXPECT_EQ(editor.project->style.inset.size, 0);
  EXPECT_EQ(editor.project->journal.entries.size(), before + 2);
}

}  // namespace
}  // namespace palvoro::test
