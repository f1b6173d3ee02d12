#include <gtest/gtest.h>

#include "compositor/src/looks/looks.h"
#include "editor/src/sidebar/camera_tab.h"

namespace palvoro {
namespace {

std::vector<std::string> labels(const std::vector<SettingSpec>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

TEST(CameraBackgroundRows, EachSegmentStartsFromItsOwnValue) {
  CameraBackground blurred;
  blurred.choice = CameraBackground::Blur{0.12f};
  EXPECT_EQ(camera_tab::background_segment(blurred), 1);
  const auto dim = camera_tab::background_for_segment(4);
  ASSERT_TRUE(dim && dim->as<CameraBackground::Dim>());
  EXPECT_EQ(dim->as<CameraBackground::Dim>()->amount, 0.5f) << "not carried over from the blur";
  EXPECT_EQ(camera_tab::background_segment(*dim), 4);
  const auto solid = camera_tab::background_for_segment(2);
  ASSERT_TRUE(solid && solid->as<CameraBackground::Solid>());
  EXPECT_EQ(solid->as<CameraBackground::Solid>()->color, (Color{30.0f / 255, 30.0f / 255, 30.0f / 255, 1.0f}));
  EXPECT_EQ(camera_tab::background_for_segment(1)->as<CameraBackground::Blur>()->amount, 0.06f);
  EXPECT_TRUE(camera_tab::background_for_segment(0)->as<CameraBackground::Original>());
  EXPECT_FALSE(camera_tab::background_for_segment(3)) << "a picture is chosen before anything changes";
  CameraBackground image;
  image.choice = CameraBackground::Image{"/pictures/"};
  EXPECT_EQ(camera_tab::background_segment(image), 3);
  EXPECT_EQ(std::get<CameraBackground::Image>(image.choice).path.filename().string(), "")
      << "a path ending in a separator names no file";
}

TEST(CameraTabRows, SkinSwitchesAndTheLightsSideShowOnlyWhileInUse) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    void (*set)(CameraStyle&);
    V touch, light;
  };
  const Case cases[] = {
      {"untouched", [](CameraStyle&) {}, V{"Touch up"}, V{"Fix my lighting", "Key light"}},
      {"touched up", [](CameraStyle& c) { c.touch_up.amount = 0.2f; }, V{"Touch up", "Even out skin tone", "Reduce shine"},
       V{"Fix my lighting", "Key light"}},
      // A switch turned on elsewhere keeps both in view at amount 0.
      {"shine only", [](CameraStyle& c) { c.touch_up.reduce_shine = true; },
       V{"Touch up", "Even out skin tone", "Reduce shine"}, V{"Fix my lighting", "Key light"}},
      {"key light", [](CameraStyle& c) { c.light.key = 0.4f; }, V{"Touch up"}, V{"Fix my lighting", "Key light", "From"}},
  };
  for (const Case& k : cases) {
    CameraStyle c;
    k.set(c);
    EXPECT_EQ(labels(camera_tab::touch_up_rows(c)), k.touch) << k.what;
    EXPECT_EQ(labels(camera_tab::light_rows(c)), k.light) << k.what;
  }
}

TEST(CameraTabRows, RowsWriteTheCameraAndTheSideKeepsItsValueWhenHidden) {
  CameraStyle c;
  c.light.key = 0.5f;
  c.light.key_side = KeySide::Right;
  auto rows = camera_tab::light_rows(c);
  std::get<SettingControl::Float32Slider>(rows[1].control.kind).value() = 0.37f;
  EXPECT_FLOAT_EQ(c.light.key, 0.37f);
  EXPECT_EQ(std::get<SettingControl::Float32Slider>(rows[1].control.kind).scale, 100);
  const auto& side = std::get<SettingControl::Choice>(rows[2].control.kind);
  EXPECT_EQ(side.get(), 2u);
  side.set(9);
  EXPECT_EQ(c.light.key_side, KeySide::Right) << "an index past the end is the last side";
  c.light.key = 0;
  EXPECT_EQ(camera_tab::light_rows(c).size(), 2u);
  EXPECT_EQ(c.light.key_side, KeySide::Right);
}

TEST(CameraTabRows, TheLookNoteCountsWhatDiffersFromTheClosestLook) {
  CameraStyle c;
  camera_looks::apply_look(camera_looks::CameraLook::Soft, c);
  EXPECT_EQ(camera_tab::look_note(c), "") << "a camera that is a look has no note";
  c.light.fix = !c.light.fix;
  const auto [look, differ] = camera_looks::closest_look(c);
  ASSERT_EQ(look, camera_looks::CameraLook::Soft);
  EXPECT_EQ(camera_tab::look_note(c), "Soft, " + std::to_string(differ.size()) + " changed");
  EXPECT_EQ(differ.size(), 1u);
}

}  // namespace
}  // namespace palvoro
