// The camera style and its nested records.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

TEST(StyleCamera, KeysFormsAndErrors) {
  // Optional fields such as `position` and `presenter` accept null, while nested records with
  // defaults refuse it and must be left out instead. `presenter` has no defaults inside: once
  // given, it needs both `lookId` and `name`, in either form. Enum names must match case, so
  // `TopLeft` is unknown.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"({"position": [0.8, 0.1]})", "ok"},
      {R"({"position": null})", "ok"},
      {R"({"position": [0.8]})", "invalid length 1, expected an array of length 2"},
      {R"({"bubbleSize": 1})", "ok"},
      {R"({"shadow": null})", "invalid type: null, expected f32"},
      {R"({"mirror": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"hideDuringSilenceMs": 1500})", "ok"},
      {R"({"hideDuringSilenceMs": "1500"})", R"(invalid type: string "1500", expected f64)"},
      {R"({"presenter": null})", "ok"},
      {R"({"presenter": {}})", "missing field `lookId`"},
      {R"({"presenter": {"lookId": "a"}})", "missing field `name`"},
      {R"({"presenter": ["a"]})", "invalid length 1, expected struct PresenterStyle with 2 elements"},
      {R"({"presenter": ["a", "b"]})", "ok"},
      {R"({"split": {"padding": 0}})", "invalid type: integer `0`, expected a boolean"},
      {R"({"split": ["vertical"]})", "ok"},
      {R"({"cutout": {"aspect": null}})", "ok"},
      {R"({"crop": null})", "invalid type: null, expected struct Rect01"},
      {R"({"background": null})", "invalid type: null, expected internally tagged enum CameraBackground"},
      {R"({"spring": null})", "invalid type: null, expected struct SpringConfig"},
      {R"({"adjust": null})", "invalid type: null, expected struct CameraAdjust"},
      {R"({"touchUp": null})", "invalid type: null, expected struct TouchUp"},
      {R"({"light": null})", "invalid type: null, expected struct CameraLight"},
      {R"({"light": {"keySide": "top"}})", "unknown variant `top`, expected one of `left`, `front`, `right`"},
      {R"({"defaultLayout": "pip"})",
       "unknown variant `pip`, expected one of `hidden`, `bubble`, `sideBySide`, `fullscreen`, `cutout`"},
      {R"({"corner": "TopLeft"})",
       "unknown variant `TopLeft`, expected one of `topLeft`, `topRight`, `bottomLeft`, `bottomRight`"},
      {R"({"bubbleShape": "square"})", "unknown variant `square`, expected `circle` or `roundedRect`"},
      {R"({"split": {"direction": "diagonal"}})",
       "unknown variant `diagonal`, expected one of `auto`, `horizontal`, `vertical`"},
      {R"("camera")", R"(invalid type: string "camera", expected struct CameraStyle)"},
  };
  expect_cases<CameraStyle>(cases);

  CameraStyle d = read<CameraStyle>("{}");
  EXPECT_EQ(d, Style::defaults().camera);
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(d.default_layout, CameraLayout::Bubble);
  EXPECT_EQ(d.bubble_size, 0.28);
  EXPECT_EQ(d.corner, Corner::BottomRight);
  EXPECT_FALSE(d.position);
  EXPECT_EQ(d.shadow, 0.35f);
  EXPECT_EQ(d.zoom, 1.2);
  EXPECT_TRUE(d.crop.is_whole());
  EXPECT_TRUE(d.background.as<CameraBackground::Original>());
  // Unset is a state of its own here, distinct from a duration of 0.
  EXPECT_FALSE(d.hide_during_silence_ms);
  EXPECT_EQ(d.adjust, CameraAdjust{});
  EXPECT_FALSE(d.lut);
  // The intensity is full even though no look is set, so adding a `lut` alone applies it at 1.0.
  EXPECT_EQ(d.lut_intensity, 1.0f);
  EXPECT_FALSE(d.presenter);
  EXPECT_EQ(read<CameraStyle>("[]"), d);

  // The camera's own spring when missing; the spring defaults when present.
  EXPECT_EQ(d.spring, (SpringConfig{170, 26, 1.0, true, 0.002}));
  // An empty `spring` object is therefore not the same as leaving the key out: the first value
  // becomes 125 instead of 170. Dropping empty objects from a saved style would change the motion.
  EXPECT_EQ(read<CameraStyle>(R"({"spring": {}})").spring, (SpringConfig{125, 12, 1.5, false, 0.002}));

  // One array element sets the direction, and the checks below show the remaining fields at their
  // defaults.
  SplitStyle split = read<CameraStyle>(R"({"split": ["vertical"]})").split;
  EXPECT_EQ(split.direction, SplitDirection::Vertical);
  EXPECT_FALSE(split.flip);
  EXPECT_FALSE(split.ratio);
  EXPECT_TRUE(split.padding);
  EXPECT_EQ(split.corner_radius, 0.03);

  CameraStyle set = read<CameraStyle>(
      R"({"position": [0.5, 0.5], "hideDuringSilenceMs": 1500, "defaultLayout": {"fullscreen": null}, "aspect": 10,
          "presenter": ["a", "b"], "Enabled": false})");
  EXPECT_EQ(set.position, (Pair64{0.5, 0.5}));
  EXPECT_EQ(set.hide_during_silence_ms, 1500.0);
  // A variant without data may also be written as an object with its name as key and null as
  // value.
  EXPECT_EQ(set.default_layout, CameraLayout::Fullscreen);
  EXPECT_EQ(set.aspect, 10.0);  // no range applied when read
  EXPECT_EQ(set.presenter, (PresenterStyle{"a", "b"}));
  // Keys are matched with their case, so `Enabled` is ignored as unknown and the default true
  // remains.
  EXPECT_TRUE(set.enabled);
}

TEST(StyleCamera, WrittenWithEveryKeyAndReadBackUnchanged) {
  json::Value w = json::to_value(CameraStyle{});
  // Every field is written, set or not. A field added to or removed from the camera style changes
  // this count, which has to be updated with it.
  EXPECT_EQ(w.size(), 28u);
  // Unset optional fields are written as null instead of being dropped, and the table above shows
  // that the reader accepts null for them.
  for (const char* k : {"position", "hideDuringSilenceMs", "lut", "presenter"}) EXPECT_TRUE(w[k].is_null()) << k;
  EXPECT_TRUE(w["split"]["ratio"].is_null());
  EXPECT_TRUE(w["cutout"]["aspect"].is_null());
  // The float 0.35 shows its nearest double here.
  EXPECT_EQ(json::dump_compact(w["shadow"]), "0.3499999940395355");
  EXPECT_EQ(json::dump_compact(w["edgeFalloff"]), "0.4000000059604645");
  // Reading narrows those long doubles back to the same floats, so exact equality holds without a
  // tolerance.
  EXPECT_EQ(*json::from_value<CameraStyle>(w), CameraStyle{});
}

}  // namespace
}  // namespace palvoro::style_test
