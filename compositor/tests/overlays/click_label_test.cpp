/*
 * Checks the chip that names a click: its wording, its one-second life and where its sprite lands.
 * One scene with three presses serves both tests; click_label::at turns a time into the chip's
 * state, and sprite and key then work from that state.
 */
#include "compositor/src/overlays/click_label.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/testing/scene_fixture.h"

namespace palvoro::overlays {
namespace {

Scene click_scene() {
  // Static, so the recording is loaded once and still exists after this function returns.
  static const LoadedRecording rec;
  Project p;
  p.slices = {Slice::source(0, 10000)};
  ConstructionInputs ci;
  ci.recording = &rec;
  ci.project = &p;
  Style style;
  style.cursor.click_effect = true;
  style.cursor.click_style = ClickStyle::Label;
  Scene scene = Scene::from_project(ci, style);
  scene.input_size = {1920, 1080};
  // The lists below refer to these presses by time: 3.0 is both secondary and multiple, 5.0 only
  // multiple, and 1.0 and 5.0 have a named target.
  scene.pointer.presses = {{1.0, 960, 540}, {3.0, 100, 100}, {5.0, 200, 200}};
  scene.pointer.secondary_presses = {3.0};
  scene.pointer.multi_presses = {3.0, 5.0};
  // 44 characters with two spaces in front and one behind, so 41 remain after trimming.
  std::string long_name(44, 'a');
  long_name[0] = long_name[1] = long_name[43] = ' ';
  scene.pointer.click_targets = {{1.0, false, 0, 0, 0, 0, long_name, "", ""},
                                 {5.0, false, 0, 0, 0, 0, std::string(28, 'b'), "", ""}};
  return scene;
}

// The full crop fills an output of the same size as the input, so click positions map one to one.
CalloutFrameInput frame_1080() {
  CalloutFrameInput in;
  in.shown.center = {960, 540};
  in.shown.size = {1920, 1080};
  in.shown.crop = Rect01{0, 0, 1, 1};
  return in;
}

TEST(ClickLabel, KindsNamesAndLifetime) {
  const Scene scene = click_scene();
  const CalloutFrameInput in = frame_1080();
  auto first = click_label::at(scene, 1.5, in);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, "CLICK");
  // A name may take 28 characters including the ellipsis: 27 letters plus U+2026 here, while the
  // 28 letters of the press at 5.0 pass whole.
  std::string shortened(27, 'a');
  shortened.append("\xE2\x80\xA6");
  EXPECT_EQ(first->element, shortened);
  EXPECT_NEAR(first->click.x, 960, 1e-3);
  EXPECT_NEAR(first->click.y, 540, 1e-3);
  auto right = click_label::at(scene, 3.2, in);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->kind, "RIGHT-CLICK");  // a double right-click
  EXPECT_EQ(right->element, "");
  EXPECT_EQ(click_label::at(scene, 5.2, in)->element, std::string(28, 'b'));
  EXPECT_EQ(click_label::at(scene, 5.2, in)->kind, "DOUBLE-CLICK");
  EXPECT_FALSE(click_label::at(scene, 0.5, in));
  EXPECT_FALSE(click_label::at(scene, 2.0, in));  // gone at 1.0 s

  // Opacity, size and rise over the chip's second.
  const float info[4] = {12, 12, 60, 16};
  struct Case {
    double t;
    float opacity;
    float size;  // k, rect width over image width
  };
  for (const Case c : {Case{1.0, 0, 0.9f}, Case{1.9, 0.5829f, 1.0f}, Case{1.5, 1, 1}}) {
    const auto v = click_label::at(scene, c.t, in);
    ASSERT_TRUE(v);
    const SpriteUniforms u = click_label::sprite(*v, 84, 40, info, in);
    EXPECT_NEAR(u.opacity, c.opacity, 2e-3) << c.t;
    // The texture is made at scale drawn but shown at scale, so the sprite is stretched by their
    // ratio on top of the pop-in size.
    EXPECT_NEAR(u.rect[2] / 84, c.size * v->scale / v->drawn, 1e-4) << c.t;
  }
  // At age 0 the body's bottom-left sits 2.5 s left and 14.8 s - 3 s above the click.
  const auto v0 = click_label::at(scene, 1.0, in);
  const SpriteUniforms u0 = click_label::sprite(*v0, 84, 40, info, in);
  const float k0 = 0.9f * v0->scale / v0->drawn;
  EXPECT_NEAR(u0.rect[0] + k0 * 12, 960 - 2.5f * v0->scale, 1e-3);
  // 28 is the body's bottom edge in the image, 12 + 16.
  EXPECT_NEAR(u0.rect[1] + k0 * 28, 540 - 14.8f * v0->scale + 3 * v0->scale, 1e-3);

  // Another click style shows nothing.
  Scene circle = click_scene();
  circle.style.cursor.click_style = ClickStyle::Circle;
  EXPECT_FALSE(click_label::at(circle, 1.5, in));
}

TEST(ClickLabel, SmallZoomsKeepTheChipTexture) {
  Scene scene = click_scene();
  scene.style.cursor.size = 42.2;  // s = 1.32: 1.1 x s stays in the same quarter octave
  CalloutFrameInput in = frame_1080();
  const auto a = click_label::at(scene, 1.5, in);
  in.zoom = 1.1;
  const auto b = click_label::at(scene, 1.5, in);
  // Rounded to the nearest quarter power of two, 1.32 and 1.452 both give 1.414; zoom 2 makes
  // 2.64, which lands on another step.
  EXPECT_EQ(click_label::key(*a), click_label::key(*b));
  EXPECT_NEAR(b->scale / a->scale, 1.1, 1e-5);
  in.zoom = 2;
  EXPECT_NE(click_label::key(*click_label::at(scene, 1.5, in)), click_label::key(*a));
}

}  // namespace
}  // namespace palvoro::overlays
