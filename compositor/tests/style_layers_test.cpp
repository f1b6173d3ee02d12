// Captions, overlays (masks, magnifier, keycaps), output shape and device frame.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

// Covers caption names and ranges, then the defaults. Enum errors have two wordings: two choices
// are joined by "or", while three or more are listed after "expected one of".
TEST(StyleLayers, Captions) {
  // `position01` is either null or exactly two numbers; a boolean is not converted to a number.
  // For `maxWords`, -1 is an "invalid value" and not an "invalid type", because it is an integer
  // but lies outside the unsigned range.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"({"highlight": "none"})", "ok"},
      {R"({"highlight": "None"})", "unknown variant `None`, expected one of `none`, `color`, `box`"},
      {R"({"reveal": "wordbyword"})", "unknown variant `wordbyword`, expected `lineByLine` or `wordByWord`"},
      {R"({"position": "middle"})", "unknown variant `middle`, expected `bottom` or `top`"},
      {R"({"font": "cursive"})", "unknown variant `cursive`, expected one of `sans`, `serif`, `mono`"},
      {R"({"entrance": "pop"})", "unknown variant `pop`, expected one of `appear`, `fade`, `slideIn`"},
      {R"({"growth": "right"})", "unknown variant `right`, expected one of `leftAnchored`, `entireLine`, `centered`"},
      {R"({"position01": [0.5, 0.9]})", "ok"},
      {R"({"position01": null})", "ok"},
      {R"({"position01": [0.5]})", "invalid length 1, expected an array of length 2"},
      {R"({"position01": [true, 1]})", "invalid type: boolean `true`, expected f32"},
      {R"({"maxWords": 4})", "ok"},
      {R"({"maxWords": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"theme": "midnight"})", "ok"},
      {R"({"theme": "night"})",
       "unknown variant `night`, expected one of `paper`, `stage`, `vovozez`, `minimal`, `midnight`, `bold`"},
      {R"({"size": 36})", "ok"},
      {R"(null)", "invalid type: null, expected struct CaptionStyle"},
  };
  expect_cases<CaptionStyle>(cases);

  CaptionStyle d = read<CaptionStyle>("{}");
  EXPECT_EQ(d, Style::defaults().captions);
  EXPECT_EQ(d.highlight, CaptionHighlight::Color);  // the second name, not the first
  // Byte colours are stored as fractions of 255, so 210 becomes 0.8235294 and 74 becomes
  // 0.2901961, as the next two checks confirm.
  EXPECT_EQ(d.highlight_color, Color::bytes(255, 210, 74));
  EXPECT_NEAR(d.highlight_color.g, 0.8235294, 1e-7);
  EXPECT_NEAR(d.highlight_color.b, 0.2901961, 1e-7);
  EXPECT_EQ(d.pill_color, Color::rgba(0, 0, 0, 1));
  EXPECT_EQ(d.size, 40.0f);
  EXPECT_FALSE(d.position01);
  EXPECT_FALSE(d.theme);
  EXPECT_EQ(d.max_words, 0u);
  // A theme can be given as a plain string or as an object with the name as its key and null as
  // its value; both give the same enum value.
  EXPECT_EQ(read<CaptionStyle>(R"({"theme": {"midnight": null}})").theme, SlideTheme::Midnight);
}

// Covers the three nested overlay records, read through their parent so that missing keys are
// filled at both levels.
TEST(StyleLayers, Overlays) {
  // An array may stop early, so [8] sets the corner radius and leaves the rest at their defaults.
  // Six elements are one more than the five mask fields and fail.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"({"masks": [8]})", "ok"},
      {R"({"masks": [8, [0, 0, 0, 1], 1, 2, 3, 4]})", "invalid length 6, expected fewer elements in array"},
      {R"({"masks": {"cornerRadius": null}})", "invalid type: null, expected f64"},
      {R"({"shortcuts": {"theme": "auto"}})", "unknown variant `auto`, expected `dark` or `light`"},
      {R"({"shortcuts": {"position": "middle"}})",
       "unknown variant `middle`, expected one of `bottomCenter`, `topCenter`, `bottomLeft`, `bottomRight`, `topLeft`, "
       "`topRight`"},
      {R"({"shortcuts": {"hidden": ["⌘Z", 5]}})", "invalid type: integer `5`, expected a string"},
      {R"({"shortcuts": {"hidden": null}})", "invalid type: null, expected a sequence"},
      {R"({"shortcuts": {"size": "2"}})", R"(invalid type: string "2", expected f64)"},
      {R"({"magnifier": {"follow": null}})", "invalid type: null, expected struct SpringConfig"},
      {R"({"magnifier": {"glass": "yes"}})", R"(invalid type: string "yes", expected a boolean)"},
  };
  expect_cases<OverlayStyle>(cases);

  OverlayStyle d = read<OverlayStyle>("{}");
  EXPECT_EQ(d, Style::defaults().overlays);
  EXPECT_EQ(d.masks.redact_color, Color::bytes(21, 23, 28));
  EXPECT_EQ(d.masks.sensitive_fade_ms, 120.0);
  // This spring belongs to a missing `follow` key. It differs from the general spring defaults in
  // damping (36 against 12) and precision, which is why the partial spring below gives another
  // result.
  EXPECT_EQ(d.magnifier.follow, (SpringConfig{260, 36, 1.5, false, 0.00001}));
  EXPECT_FALSE(d.shortcuts.enabled);

  // Each nested record fills its own keys; the lens's spring takes the spring
  // defaults once present.
  OverlayStyle set = read<OverlayStyle>(
      R"({"masks": [8], "shortcuts": {"enabled": true, "hidden": ["⌘Z", "⌘Z"]}, "magnifier": {"follow": {"stiffness": 300}}})");
  EXPECT_EQ(set.masks.corner_radius, 8.0);
  EXPECT_EQ(set.masks.highlight_fade_ms, 250.0);
  EXPECT_TRUE(set.shortcuts.enabled);
  EXPECT_EQ(set.shortcuts.position, ShortcutPosition::BottomCenter);
  EXPECT_EQ(set.shortcuts.hold_ms, 1100.0);
  // The list keeps duplicates and order; the reader does not treat it as a set.
  EXPECT_EQ(set.shortcuts.hidden, (std::vector<std::string>{"⌘Z", "⌘Z"}));
  // Giving the stiffness alone does not adjust the lens spring of 260, 36, 0.00001. The missing
  // keys come from the general spring, so damping drops to 12 and precision becomes 0.002.
  EXPECT_EQ(set.magnifier.follow, (SpringConfig{300, 12, 1.5, false, 0.002}));
  EXPECT_EQ(set.magnifier.bevel, 0.22);
}

// Covers the output shape with its crop rectangle, then the device frame. Both records fill
// missing keys with defaults.
TEST(StyleLayers, OutputAndDevice) {
  // Aspect ratios are a closed list of names, not parsed numbers: "16:10" is refused although it
  // has the right form. The crop array has four fields, so a fifth element fails.
  const Case output[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"({"aspect": "16:9"})", "ok"},
      {R"({"aspect": "auto"})", "ok"},
      {R"({"aspect": "16x9"})",
       "unknown variant `16x9`, expected one of `auto`, `16:9`, `1:1`, `4:3`, `9:16`, `3:4`, `4:5`"},
      {R"({"aspect": "16:10"})",
       "unknown variant `16:10`, expected one of `auto`, `16:9`, `1:1`, `4:3`, `9:16`, `3:4`, `4:5`"},
      {R"({"downscale": "medium"})", "unknown variant `medium`, expected `fast` or `high`"},
      {R"({"crop": {"x": 0.25}})", "ok"},
      {R"({"crop": [0.1, 0.1, 0.5, 0.5, 1]})", "invalid length 5, expected fewer elements in array"},
      {R"({"crop": "all"})", R"(invalid type: string "all", expected struct Rect01)"},
      {R"(7)", "invalid type: integer `7`, expected struct OutputStyle"},
  };
  expect_cases<OutputStyle>(output);
  EXPECT_EQ(read<OutputStyle>("[]"), OutputStyle{});
  OutputStyle crop = read<OutputStyle>(R"({"crop": {"x": 0.1, "width": 0.8}})");
  // Missing crop keys fall back to the whole frame, so y becomes 0 and height becomes 1 while x
  // and width keep the given 0.1 and 0.8.
  EXPECT_EQ(crop.crop, (Rect01{0.1, 0.0, 0.8, 1.0}));
  EXPECT_EQ(crop.aspect, AspectRatio::R16x9);
  EXPECT_EQ(crop.downscale, Downscale::High);
  // The JSON name contains a colon and so differs from the enumerator R16x9; renaming the
  // enumerator must not change the written text.
  EXPECT_EQ(json::to_value(OutputStyle{})["aspect"], "16:9");

  const Case device[] = {
      {R"({"phone": "punchHole"})", "ok"},
      {R"({"tablet": "mini"})", "unknown variant `mini`, expected one of `slim`, `compact`, `classic`"},
      {R"({"phone": "notch", "laptop": "notch", "tablet": "classic"})", "ok"},
      {R"({"frame": "watch"})",
       "unknown variant `watch`, expected one of `none`, `auto`, `phone`, `tablet`, `laptop`, `display`"},
      {R"({"finish": "gold"})",
       "unknown variant `gold`, expected one of `dark`, `light`, `midnight`, `ocean`, `sage`, `sand`, `blush`"},
      {R"({"laptop": "pro"})", "unknown variant `pro`, expected `standard` or `notch`"},
  };
  expect_cases<DeviceStyle>(device);
  DeviceStyle phone = read<DeviceStyle>(R"({"phone": "punchHole"})");
  // Naming a phone model does not select the phone frame; the frame stays automatic until `frame`
  // itself is given.
  EXPECT_EQ(phone.frame, DeviceFrame::Auto);
  EXPECT_EQ(phone.finish, DeviceFinish::Dark);
  EXPECT_EQ(phone.phone, PhoneModel::PunchHole);
}

TEST(StyleLayers, CropRectanglesClampWhereUsed) {
  // Holds a raw rectangle, the rectangle expected after clamping, and whether the raw one counts
  // as the whole frame.
  struct ClampCase {
    Rect01 in;
    Rect01 out;
    bool whole;
  };
  // The size is limited first and the position then has to fit it. For x 0.9 and width 0.5 the
  // width stays, and x can be at most 1 - 0.5 = 0.5. A width of 2 becomes 1, which leaves 0 as the
  // one possible x. A NaN position becomes 0 and a NaN size becomes 1.
  const ClampCase cases[] = {
      {{0, 0, 1, 1}, {0, 0, 1, 1}, true},
      {{0, 0, 0, 1}, {0, 0, 0.01, 1}, false},         // width 0 shows as 0.01
      {{0.9, 0, 0.5, 1}, {0.5, 0, 0.5, 1}, false},    // pushed back inside
      {{-0.2, -1, 2, 3}, {0, 0, 1, 1}, true},         // larger than the frame
      {{std::nan(""), 0, std::nan(""), 1}, {0, 0, 1, 1}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.in.clamped(), c.out) << c.in.x << " " << c.in.width;
    // Called on the raw rectangle, not the clamped one. An oversized or NaN crop must still count
    // as whole, so the answer has to follow the clamped result and not a plain comparison with 0,
    // 0, 1, 1.
    EXPECT_EQ(c.in.is_whole(), c.whole) << c.in.x << " " << c.in.width;
  }
}

}  // namespace
}  // namespace palvoro::style_test
