// The pointer style, springs, zoom settings and motion blur.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"
#include "project/src/timeline.h"

namespace palvoro::style_test {
namespace {

// Covers the largest record of the style that this file reads: first accepted input and error
// texts, then its own defaults, an alias, the optional spring and the written form.
TEST(StylePointer, CursorSettingsKeysAndErrors) {
  // Integers are judged by how they are written: 3.0 fails although it is whole, and -1 fails on
  // range, not on type. `colors` is null or complete, and the first missing colour in field order
  // is reported. The long array has 38 elements for 37 fields, so a new field means this row needs
  // one more element to keep failing.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"([false])", "ok"},
      {R"({"size": 32, "visible": true, "smoothing": "rapid"})", "ok"},
      {R"({"visible": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"hideAfterKeystrokes": 0})", "ok"},
      {R"({"hideAfterKeystrokes": 3.0})", "invalid type: floating point `3.0`, expected usize"},
      {R"({"hideAfterKeystrokes": 2.5})", "invalid type: floating point `2.5`, expected usize"},
      {R"({"hideAfterKeystrokes": -1})", "invalid value: integer `-1`, expected usize"},
      {R"({"hideWhenIdleMs": null, "loopBeforeEndMs": null, "stopBeforeEndMs": 200})", "ok"},
      {R"({"movementSpring": null})", "ok"},
      {R"({"movementSpring": 3})", "invalid type: integer `3`, expected struct SpringConfig"},
      {R"({"colors": null})", "ok"},
      {R"({"colors": {}})", "missing field `fill`"},
      {R"({"colors": {"fill": [1, 1, 1, 1]}})", "missing field `rim`"},
      {R"({"colors": {"fill": [1, 1, 1, 1], "rim": [0, 0, 0, 1], "accent": [1, 0, 0, 1]}})", "missing field `click`"},
      {R"({"colors": [[1, 1, 1, 1], [0, 0, 0, 1]]})", "invalid length 2, expected struct CursorColors with 4 elements"},
      {R"({"animation": null})", "invalid type: null, expected struct CursorAnimation"},
      {R"({"animation": {"calm": true}})", "ok"},
      {R"({"theme": "halo"})", "ok"},
      {R"({"theme": "Halo"})",
       "unknown variant `Halo`, expected one of `classic`, `light`, `soft`, `dot`, `halo`, `signature`, `glass`, "
       "`comet`, `spotlight`, `line`, `print`, `loupe`, `laser`, `play`, `sketch`, `pixel`"},
      {R"({"smoothing": "Medium"})", "unknown variant `Medium`, expected one of `smooth`, `medium`, `rapid`"},
      {R"({"rotationMode": "spin"})", "unknown variant `spin`, expected `velocity` or `directional`"},
      {R"({"clickStyle": "pulse"})",
       "unknown variant `pulse`, expected one of `circle`, `ripple`, `ring`, `burst`, `focus`, `label`, `mark`"},
      {R"({"vectorCursors": "sometimes"})",
       "unknown variant `sometimes`, expected one of `never`, `whenLowRes`, `always`"},
      {R"({"vectorCursors": null})", "invalid type: null, expected string or map"},
      {R"({"Size": "big"})", "ok"},  // an unknown key is not looked at
      {R"([true, 48, true, "medium", null, 500, 175, 500, 250, null, null, null, 0.9, true, "circle", 450, 900, true, 3,
          1800, true, "velocity", 12, 20, 120, 0, true, 0.3, 1.5, 3.0, "whenLowRes", "classic", null, {}, true, 1, 1, 0])",
       "invalid length 38, expected fewer elements in array"},
      {R"("pointer")", R"(invalid type: string "pointer", expected struct CursorSettings)"},
  };
  expect_cases<CursorSettings>(cases);

  // The record's own defaults.
  CursorSettings empty = read<CursorSettings>("{}");
  // Compared with the record's own defaults, not with the cursor of a default style, which has
  // another theme, click style and vector setting.
  EXPECT_EQ(empty, CursorSettings{});
  EXPECT_TRUE(empty.visible);
  EXPECT_EQ(empty.size, 48.0);
  EXPECT_EQ(empty.smoothing, CursorSmoothing::Medium);
  EXPECT_FALSE(empty.movement_spring);
  EXPECT_FALSE(empty.colors);
  EXPECT_FALSE(empty.hide_when_idle_ms);
  EXPECT_EQ(empty.theme, CursorTheme::Classic);
  EXPECT_EQ(empty.click_style, ClickStyle::Circle);
  EXPECT_EQ(empty.vector_cursors, VectorCursors::WhenLowRes);
  EXPECT_EQ(empty.hide_after_keystrokes, 3u);
  EXPECT_EQ(empty.animation, CursorAnimation{});
  // The array form goes by position and `visible` comes first, so a single false hides the pointer
  // and leaves the other fields alone.
  EXPECT_EQ(read<CursorSettings>("[false]").visible, false);

  // "halo" reads as dot and is written as "dot".
  CursorSettings halo = read<CursorSettings>(R"({"theme": "halo"})");
  EXPECT_EQ(halo.theme, CursorTheme::Dot);
  EXPECT_EQ(json::to_value(halo)["theme"], "dot");

  // A present spring, even empty, is a custom spring with the spring defaults.
  CursorSettings spring = read<CursorSettings>(R"({"movementSpring": {}, "hideWhenIdleMs": 3000, "size": 40})");
  // Null and {} are different inputs here: null leaves the spring unset, {} sets one that happens
  // to hold default values.
  EXPECT_EQ(spring.movement_spring, SpringConfig{});
  EXPECT_EQ(spring.hide_when_idle_ms, 3000.0);
  EXPECT_EQ(spring.size, 40.0);

  CursorAnimation calm = read<CursorSettings>(R"({"animation": {"calm": true}})").animation;
  CursorAnimation expected;
  expected.calm = true;
  // Changing one flag must not disturb its neighbours, so the whole animation record is compared
  // with a default one that has the same flag set.
  EXPECT_EQ(calm, expected);

  // Written with all 37 keys, unset optional values as null.
  json::Value w = json::to_value(CursorSettings{});
  // Unlike the motion record, this one writes its unset optional values, so the number of keys
  // does not depend on the content.
  EXPECT_EQ(w.size(), 37u);
  EXPECT_TRUE(w["colors"].is_null());
  EXPECT_TRUE(w["movementSpring"].is_null());
  EXPECT_EQ(w["animation"].size(), 13u);
}

// A slice's pointer style and the style's theme of the same name convert into
// each other, both ways, for every value of either.
TEST(StylePointer, SliceCursorStyleMatchesThemeByName) {
  // This is also the loop bound. A value added to either enum has to be counted here, or the loop
  // would skip it; the two checks after the loop fail when the lists grow past this number.
  constexpr int kPointers = 15;
  for (int i = 0; i < kPointers; ++i) {
    const auto slice = static_cast<SliceCursorStyle>(i);
    const CursorTheme theme = cursor_theme(slice);
    // Compares the written names, not the numbers. The two enums may order their values
    // differently, as long as the conversion leads to the same name.
    EXPECT_EQ(json::to_compact(theme), json::to_compact(slice)) << i;
    EXPECT_EQ(slice_cursor_style(theme), slice) << i;

    const auto t = static_cast<CursorTheme>(i);
    // The same check from the other side. Running both directions over all 15 values shows that no
    // two values share a partner.
    EXPECT_EQ(json::to_compact(slice_cursor_style(t)), json::to_compact(t)) << i;
    EXPECT_EQ(cursor_theme(slice_cursor_style(t)), t) << i;
  }
  // Both lists are exactly fifteen long: one past the end names nothing.
  EXPECT_EQ(json::to_compact(static_cast<CursorTheme>(kPointers)), R"("")");
  EXPECT_EQ(json::to_compact(static_cast<SliceCursorStyle>(kPointers)), R"("")");
}

// Covers three small records and, in the middle, a nested spring whose result depends on whether
// its key is present.
TEST(StylePointer, SpringsZoomAndMotionBlur) {
  // A mass of 0 is accepted, since the reader checks types and not physical sense. `clamp` takes a
  // boolean and does not convert 1.
  const Case spring[] = {
      {R"({})", "ok"},
      {R"({"mass": 0})", "ok"},
      {R"({"clamp": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"([1, 2, 3, true, 0.1, 9])", "invalid length 6, expected fewer elements in array"},
  };
  expect_cases<SpringConfig>(spring);
  // Missing keys take fixed values: damping 12, mass 1.5, no clamp and precision 0.002, whatever
  // stiffness is given.
  EXPECT_EQ(read<SpringConfig>(R"({"stiffness": 300})"), (SpringConfig{300, 12, 1.5, false, 0.002}));

  const Case zoom[] = {
      {R"({})", "ok"},
      {R"([true, 3])", "ok"},
      {R"({"screenSpring": null})", "invalid type: null, expected struct SpringConfig"},
      {R"({"screenSpring": "stiff"})", R"(invalid type: string "stiff", expected struct SpringConfig)"},
      {R"({"auto": "true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"leadInMs": 300})", "ok"},
  };
  expect_cases<ZoomSettings>(zoom);

  // The screen spring: its own clamp when missing, the spring defaults when present.
  const SpringConfig zoom_own{125, 12, 1.5, true, 0.002};
  // The expected spring matches the general defaults except for `clamp`, which is true here and
  // false there.
  EXPECT_EQ(read<ZoomSettings>("{}").screen_spring, zoom_own);
  EXPECT_EQ(read<ZoomSettings>("[true, 3]").screen_spring, zoom_own);  // an array ending before it
  EXPECT_EQ(read<ZoomSettings>("[true, 3]").scale, 3.0);
  // An empty object looks like no change but flips `clamp` from true to false, because its keys
  // are filled from the general spring and not from the zoom's own.
  EXPECT_EQ(read<ZoomSettings>(R"({"screenSpring": {}})").screen_spring, (SpringConfig{125, 12, 1.5, false, 0.002}));
  EXPECT_EQ(read<ZoomSettings>(R"({"screenSpring": {"stiffness": 300}})").screen_spring,
            (SpringConfig{300, 12, 1.5, false, 0.002}));
  EXPECT_EQ(read<ZoomSettings>("{}"), Style::defaults().zoom);
  EXPECT_EQ(json::to_value(ZoomSettings{})["screenSpring"].size(), 5u);

  // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value; one more must be refused and not
  // wrap around to 0. A float such as 16.0 is a type error even when it is whole.
  const Case blur[] = {
      {R"({})", "ok"},
      {R"({"exportSamples": 16})", "ok"},
      {R"({"exportSamples": 16.0})", "invalid type: floating point `16.0`, expected u32"},
      {R"({"previewSamples": 4294967295})", "ok"},
      {R"({"previewSamples": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"previewSamples": -1})", "invalid value: integer `-1`, expected u32"},
  };
  expect_cases<MotionBlur>(blur);
  // The fields are, in order, enabled, amount, export samples and preview samples.
  EXPECT_EQ(read<MotionBlur>("{}"), (MotionBlur{true, 0.5, 16, 6}));
}

}  // namespace
}  // namespace palvoro::style_test
