// The shared small pieces headless: the elided label's floor width and "…",
// the round picture's corner cap, the no-match line's trimmed query, the
// value label's texts and the Apply/Cancel flags.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/src/pieces/small_pieces.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::takes_ui {
namespace {

class SmallPieces : public ::testing::Test {
 protected:
  void SetUp() override { ui_kit::install(host); }
  template <class Draw>
  void frame(Draw&& draw, ui_kit::FrameInput in = {}) {
    // The fixture sets the time and screen itself, overwriting whatever the caller passed, and
    // moves on by 1/60 s after each frame. The drawing area is the screen less 10 points on each
    // side, 380 by 280.
    in.time = time;
    in.screen = {400, 300};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui inner = root.child(root.max_rect().shrink(10));
    draw(inner);
    host.end_frame();
    time += 1.0 / 60;
  }
  ui_kit::Host host;
  double time = 1;
};

TEST_F(SmallPieces, ElidedLabelCutsWithAnEllipsisAndNeverGoesBelowTenPoints) {
  const std::string long_text = "A rather long take name that cannot fit";
  ui_kit::Response narrow, wide;
  ui_kit::Galley cut;
  frame([&](ui_kit::Ui& ui) {
    // A width of 4 is below the floor, so the label is laid out at ten points; the check allows
    // half a point of slack.
    narrow = elided_label(ui, long_text, 4, ui_kit::Color::rgb(0xFFFFFF), ui_kit::Sense::Hover);
    wide = elided_label(ui, "Short", 300, ui_kit::Color::rgb(0xFFFFFF), ui_kit::Sense::Hover);
    auto l = one_row_layout(long_text, {ui_kit::FontFamily::Proportional, 13}, ui_kit::Color::rgb(0xFFFFFF));
    l.wrap_width = 80;
    cut = ui.layout_text(l);
  });
  EXPECT_LE(narrow.rect.width(), 10.5f);
  EXPECT_GT(narrow.rect.width(), 0);
  EXPECT_TRUE(cut.elided);
  EXPECT_NE(cut.text().find("…"), std::string::npos);
  EXPECT_LE(cut.size.x, 80.5f);
  // A label that fits takes the width of its text, not the 300 points offered.
  EXPECT_LT(wide.rect.width(), 300);
}

TEST_F(SmallPieces, TextsOfTheValueAndNoMatchLinesAndTheCornerCap) {
  // The flag comes first: while it is false the 3 is not shown. With the flag set, an empty value
  // reads "None".
  EXPECT_EQ(value_text({false, 3}), "…");
  EXPECT_EQ(value_text({true, std::nullopt}), "None");
  EXPECT_EQ(value_text({true, 42}), "42");
  // A radius above 255 is held at 255, while 20 passes unchanged.
  EXPECT_EQ(round_picture_corner(300), 255);
  EXPECT_EQ(round_picture_corner(20), 20);
  frame([&](ui_kit::Ui& ui) { no_match_line(ui, "  zoom  ", ui_kit::Color::rgb(0x888888)); });
  bool found = false;
  for (const auto& s : host.shapes())
    if (s.text == "Nothing matches “zoom”") found = true;
  EXPECT_TRUE(found);
}

TEST_F(SmallPieces, ApplyAndCancelOnlyEverSetTheirOwnFlag) {
  // Cancel starts out true, so a button that wrote false when not clicked would be noticed.
  bool apply = false, cancel = true;
  auto draw = [&](ui_kit::Ui& ui) { confirm_buttons(ui, apply, cancel); };
  // One frame has to be drawn before the click, because the button's place is read from the nodes
  // that frame leaves behind.
  frame(draw);
  ui_kit::Vec2 at;
  for (const auto& n : host.access_nodes())
    if (n.label == "Apply") at = n.rect.center();
  test::click_at([&](ui_kit::FrameInput in) { frame(draw, std::move(in)); }, at);
  EXPECT_TRUE(apply);
  EXPECT_TRUE(cancel);  // left as it was
}

}  // namespace
}  // namespace palvoro::takes_ui
