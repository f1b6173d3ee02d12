// The record-the-next-part sheet's body: the source tiles, the source line
// without tiles, and the camera and microphone rows with their note.

#include "editor/src/takes/part_card.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui-kit/src/widgets/install.h"

namespace palvoro::part_card {
namespace {

using ui_kit::Rect;
using ui_kit::Vec2;

// Each width is what is left after the gaps, split evenly: 400 with three tiles is (400 - 2 * 8) /
// 3 = 128. With four tiles, 401 gives 94.25, and the expected 94 pins a whole number. No tiles
// give 0 instead of a division by zero.
TEST(PartCardTiles, ShareTheWidthEightPointsApart) {
  struct Case {
    float width;
    std::size_t n;
    float want;
  };
  const Case cases[] = {{400, 1, 400}, {400, 2, 196}, {400, 3, 128}, {401, 4, 94}, {10, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(tile_width(c.width, c.n), c.want) << c.width << " / " << c.n;
}

// The host outlives each frame, so a press in one frame can be matched with its release in a later
// one. The request belongs to the test, and the body writes the switches and the chosen tile into
// it.
class PartCardTest : public ::testing::Test {
 protected:
  void SetUp() override { ui_kit::install(host); }
  // One frame of the body at (20, 20), 400 wide.
  void frame(PartRequest& r, Vec2 pointer = {-100, -100}, bool down = false) {
    ui_kit::FrameInput in;
    in.time = clock += 1.0 / 60;
    in.screen = {600, 500};
    in.pointer = pointer;
    in.primary_down = down;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui body = ui.child(Rect::from_size({20, 20}, {400, 400}));
    part_card(body, 400, r);
    host.end_frame();
  }
  // Looks only at the last frame drawn and matches the whole string, so nullopt means that this
  // exact text was not drawn.
  std::optional<Rect> text(std::string_view t) const {
    for (const auto& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == t) return sh.rect;
    return std::nullopt;
  }
  void click(PartRequest& r, Vec2 at) {
    frame(r, at);
    frame(r, at, true);
    frame(r, at);
  }
  ui_kit::Host host;
  double clock = 0;
};

TEST_F(PartCardTest, WithoutSourcesOneLineSaysWhereItRecordsFrom) {
  PartRequest r;
  frame(r);
  EXPECT_TRUE(text("The whole screen"));
  EXPECT_TRUE(text("Camera"));
  EXPECT_TRUE(text("Microphone"));
  EXPECT_FALSE(text("Without the camera, the screen fills the frame in this part."));
  r.device = "Pat's phone";
  frame(r);
  EXPECT_TRUE(text("From Pat's phone"));
  EXPECT_FALSE(text("The whole screen"));
}

TEST_F(PartCardTest, TheCameraSwitchShowsTheNoteAtOnce) {
  PartRequest r;
  frame(r);
  const auto camera = text("Camera");
  // This is a copy taken before the click. The second click reuses its height, so the row must not
  // move when the note appears.
  ASSERT_TRUE(camera);
  // The switch sits at the row's right end.
  click(r, {410, camera->center().y});
  EXPECT_FALSE(r.camera);
  EXPECT_TRUE(r.microphone);
  // The click's own last frame is not relied on for the note; one more frame draws the body from
  // the changed request.
  frame(r);
  EXPECT_TRUE(text("Without the camera, the screen fills the frame in this part."));
  click(r, {410, camera->center().y});
  EXPECT_TRUE(r.camera);
  frame(r);
  EXPECT_FALSE(text("Without the camera, the screen fills the frame in this part."));
  // A recording without a microphone gets no microphone row.
  r.has_microphone = false;
  frame(r);
  EXPECT_FALSE(text("Microphone"));
}

TEST_F(PartCardTest, AClickedTileBecomesTheSourceAndItsDescriptionShows) {
  PartRequest r;
  // The order here is the order of the tiles, which is why the second one is Window.
  r.offered = {CaptureSource::FullScreen, CaptureSource::Window, CaptureSource::Area};
  frame(r);
  EXPECT_TRUE(text("Records a whole screen. With more than one, you pick it next."));
  EXPECT_FALSE(text("The whole screen"));
  // Three tiles of 128 in 400: the second starts at 20 + 136.
  click(r, {20 + 136 + 64, 20 + 32});
  EXPECT_EQ(r.chosen, CaptureSource::Window);
  frame(r);
  EXPECT_TRUE(text("Next, click the window to record."));
  const auto label = text("Window");
  ASSERT_TRUE(label);
  EXPECT_NEAR(label->center().x, 20 + 136 + 64, 2);
}

}  // namespace
}  // namespace palvoro::part_card
