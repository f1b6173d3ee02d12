#include "compositor/src/overlays/click_label.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "compositor/testing/scene_fixture.h"

namespace palvoro::overlays {
namespace {

Scene click_scene() {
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
  scene.pointer.presses = {{1.0, 960, 540}, {3.0, 100, 100}, {5.0, 200, 200}};
  scene.pointer.secondary_presses = {3.0};
  scene.pointer.multi_presses = {3.0, 5.0};
  std::string long_name(44, 'a');
  long_name[0] = long_name[1] = long_name[43] = ' ';
  scene.pointer.click_targets = {{1.0, false, 0, 0, 0, 0, long_name, "", ""},
                                 {5.0, false, 0, 0, 0, 0, std::string(28, 'b'), "", ""}};
  return scene;
}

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
    EXPECT_NEAR(u.rect[2] / 84, c.size * v->scale / v->drawn, 1e-4) << c.t;
  }
  // At age 0 the body's bottom-left sits 2.5 s left and 14.8 s - 3 s above the click.
  const auto v0 = click_label::at(scene, 1.0, in);
  const SpriteUniforms u0 = click_label::sprite(*v0, 84, 40, info, in);
  const float k0 = 0.9f * v0->scale / v0->drawn;
  EXPECT_NEAR(u0.rect[0] + k0 * 12, 960 - 2.5f * v0->scale, 1e-3);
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
  EXPECT_EQ(click_label::key(*a), click_label::key(*b));
  EXPECT_NEAR(b->scale / a->scale, 1.1, 1e-5);
  in.zoom = 2;
  EXPECT_NE(click_label::key(*click_label::at(scene, 1.5, in)), click_label::key(*a));
}

}  // namespace
}  // namespace palvoro::overlays


namespace palvoro::overlays {
namespace {

TEST(ClickFacts, ClicksElementsAndTypingAfter) {
  const auto dir = std::filesystem::temp_directory_path() / ("pv_click_facts_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto rec = test::RecordingFixture::one_session(20);
  rec.down(2000, 960, 540);                          // a click, then a key 1 s later
  rec.key(3000, "a");
  rec.down(6000, 100, 100, MouseButton::Right, 2);   // a double right-click, a key 3 s later
  rec.key(9000, "b");
  rec.down(10000, 5000, 100);                        // off the frame: not a click
  rec.down(11000, 200, 200);                         // a key comes only after the next click
  rec.down(11500, 300, 300);
  rec.key(12000, "c");
  ClickElement el;
  el.process_ms = 2001;
  el.role = "AXButton";
  el.name = "Save";
  el.frame = Rect{900, 520, 120, 40};
  ClickElement secret = el;
  secret.process_ms = 6000;
  secret.secure = true;
  secret.name = "";
  rec.elements = {el, secret};
  rec.write(dir);
  const SessionSpan spans[] = {{5.0, 20.0}};
  auto facts = callouts::read_click_facts(dir, spans, 1);
  ASSERT_TRUE(facts) << facts.error().to_string();
  ASSERT_EQ(facts->size(), 4u);
  const ClickFact& a = (*facts)[0];
  EXPECT_NEAR(a.time_ms, 2000 - 1000 + 5000, 1e-6);
  EXPECT_NEAR(a.x, 0.5, 1e-6);
  EXPECT_EQ(a.name, "Save");
  ASSERT_TRUE(a.element_frame);
  EXPECT_NEAR((*a.element_frame)[2], 120.0 / 1920, 1e-9);
  EXPECT_TRUE(a.typed_after);
  const ClickFact& b = (*facts)[1];
  EXPECT_TRUE(b.right);
  EXPECT_TRUE(b.double_click);
  EXPECT_EQ(b.name, "");  // a secure element gives no element
  EXPECT_FALSE(b.typed_after);  // 3 s later
  EXPECT_FALSE((*facts)[2].typed_after);  // another click came first
  EXPECT_TRUE((*facts)[3].typed_after);

  auto map = sessions::time_map(dir, spans, 1);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->size(), 1u);
  EXPECT_EQ((*map)[0], (SessionTimeEntry{1000, 20000, 5000}));
  EXPECT_FALSE(callouts::read_click_facts(dir / "missing", spans, 1));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace palvoro::overlays
