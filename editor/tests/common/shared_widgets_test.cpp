// The shared small pieces headless: the round picture's corner cap and its
// stand-in.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/src/common/shared_widgets.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::takes_ui {
namespace {

class SmallPieces : public ::testing::Test {
 protected:
  void SetUp() override { ui_kit::install(host); }
  template <class Draw>
  void frame(Draw&& draw, ui_kit::FrameInput in = {}) {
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

// The round picture's corner is capped, so a large picture is still drawn
// with corners the painter takes; without a picture the stand-in glyph sits
// on a disc of the fill colour.
TEST_F(SmallPieces, RoundPictureCapsItsCornerAndStandsInWithAGlyph) {
  EXPECT_EQ(round_picture_corner(300), 255);
  EXPECT_EQ(round_picture_corner(20), 20);
  const ui_kit::Color fill = ui_kit::Color::rgb(0x336699), glyph = ui_kit::Color::rgb(0xFFFFFF);
  frame([&](ui_kit::Ui& ui) { round_picture(ui, {100, 100}, 20, std::nullopt, fill, glyph); });
  bool disc = false, stand_in = false;
  for (const auto& s : host.shapes()) {
    disc |= s.kind == ui_kit::ShapeKind::Circle && s.fill == fill && std::abs(s.rect.width() - 40) < 0.5f;
    stand_in |= s.kind == ui_kit::ShapeKind::Text && s.text == "\uE3A8";
  }
  EXPECT_TRUE(disc);
  EXPECT_TRUE(stand_in);
}

}  // namespace
}  // namespace palvoro::takes_ui
