// Colours, backgrounds with their gradient stops, shadow and inset, and the
// two other tagged variants of the style: camera backgrounds and colour-look
// references.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

TEST(StyleBackground, ColoursAreArraysOfFourNumbers) {
  // The length must be exactly four, so alpha cannot be left out. Hex strings and numbers in
  // quotes are refused, not converted.
  const Case cases[] = {
      {R"([1, 0.5, 0, 1])", "ok"},
      {R"([255, 0, 0, 1])", "ok"},  // no 0..255 scale is inferred, nothing is clamped
      {R"([1, 1, 1])", "invalid length 3, expected an array of length 4"},
      {R"("#ff0000")", R"(invalid type: string "#ff0000", expected an array of length 4)"},
      {R"(null)", "invalid type: null, expected an array of length 4"},
      {R"([1, "0", 0, 1])", R"(invalid type: string "0", expected f32)"},
  };
  expect_cases<Color>(cases);
  // 255 must come back as 255, not as 1.0; a reader that scaled or clamped would fail here.
  EXPECT_EQ(read<Color>("[255, 0, 0, 1]"), Color::rgba(255, 0, 0, 1));
  EXPECT_EQ(json::dump_compact(json::to_value(Color::rgba(1, 0.5f, 0, 1))), "[1.0,0.5,0.0,1.0]");
}

TEST(StyleBackground, BackgroundVariants) {
  // The tag is matched with its exact case and picks the variant, which then reads the rest.
  // Missing keys are reported one at a time in field order: a bare linearGradient names `from`,
  // and adding `from` moves the error to `to`. In array form lengths leave out the tag, so
  // ["linearGradient", colour] has length 1 of 3. Surplus keys are ignored but surplus elements
  // are errors, as the two forms of `system` show.
  const Case cases[] = {
      {R"({"type": "solid", "color": [0.1, 0.2, 0.3, 1]})", "ok"},
      {R"({"type": "solid"})", "missing field `color`"},
      // Inside a background the colour is read from the held body.
      {R"({"type": "linearGradient", "from": [0, 0, 0, 1], "to": [1, 1, 1, 1], "angleDeg": 90})", "ok"},
      {R"({"type": "linearGradient", "from": [0, 0, 0, 1], "to": [1, 1, 1, 1]})", "missing field `angleDeg`"},
      {R"({"type": "linearGradient"})", "missing field `from`"},
      {R"({"type": "linearGradient", "from": [0, 0, 0, 1]})", "missing field `to`"},
      {R"({"type": "gradient", "stops": [], "angleDeg": 0})", "ok"},
      {R"({"type": "gradient", "stops": [{"color": [1, 0, 0, 1], "at": 2}, [[0, 0, 1, 1], -1]], "angleDeg": 0})", "ok"},
      {R"({"type": "gradient", "stops": [{"color": [1, 0, 0, 1], "at": 0}]})", "missing field `angleDeg`"},
      {R"({"type": "gradient", "stops": [{"color": [1, 0, 0, 1]}], "angleDeg": 0})", "missing field `at`"},
      {R"({"type": "gradient", "stops": [[[1, 0, 0, 1], 0, 1]], "angleDeg": 0})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"type": "gradient", "stops": [[[1, 0, 0, 1]]], "angleDeg": 0})",
       "invalid length 1, expected struct GradientStop with 2 elements"},
      {R"({"type": "image", "path": "bg.png"})", "ok"},
      {R"({"type": "image", "path": 5})", "invalid type: integer `5`, expected path string"},
      {R"({"type": "wallpaper", "name": "apricot-dunes"})", "ok"},
      {R"({"type": "wallpaper", "name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"type": "system"})", "ok"},
      {R"({"type": "system", "name": "x"})", "ok"},
      {R"({"type": "Solid", "color": [0, 0, 0, 1]})",
       "unknown variant `Solid`, expected one of `solid`, `linearGradient`, `gradient`, `image`, `wallpaper`, `system`"},
      {R"({"color": [0, 0, 0, 1]})", "missing field `type`"},
      {R"({"type": 1})", "invalid type: integer `1`, expected variant identifier"},
      {R"("solid")", R"(invalid type: string "solid", expected internally tagged enum Background)"},
      // Array forms: the tag, then the variant's fields in order.
      {R"(["linearGradient", [0, 0, 0, 1], [1, 1, 1, 1], 45])", "ok"},
      {R"(["wallpaper", "dunes"])", "ok"},
      {R"(["wallpaper"])", "invalid length 0, expected struct variant Background::Wallpaper with 1 element"},
      {R"(["solid"])", "invalid length 0, expected struct variant Background::Solid with 1 element"},
      {R"(["linearGradient", [0, 0, 0, 1]])",
       "invalid length 1, expected struct variant Background::LinearGradient with 3 elements"},
      {R"(["gradient"])", "invalid length 0, expected struct variant Background::Gradient with 2 elements"},
      {R"(["image"])", "invalid length 0, expected struct variant Background::Image with 1 element"},
      {R"(["system", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"([])", "missing field `type`"},
  };
  expect_cases<Background>(cases);

  auto lin = read<Background>(R"(["linearGradient", [0, 0, 0, 1], [1, 1, 1, 1], 45])");
  // Asking for a variant that is not held gives a value that tests false. The assertion ends the
  // test there, before the lines below dereference it.
  ASSERT_TRUE(lin.as<Background::LinearGradient>());
  EXPECT_EQ(lin.as<Background::LinearGradient>()->to, Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(lin.as<Background::LinearGradient>()->angle_deg, 45.0f);
  // Stops are kept as given: out of order and out of range.
  auto grad = read<Background>(R"({"type": "gradient", "stops": [{"color": [1, 0, 0, 1], "at": 2}, [[0, 0, 1, 1], -1]], "angleDeg": 0})");
  ASSERT_TRUE(grad.as<Background::Gradient>());
  EXPECT_EQ(grad.as<Background::Gradient>()->stops.size(), 2u);
  // The second stop came in array form, and its -1 is neither clamped to 0 nor sorted ahead of the
  // first stop. Code that draws the gradient cannot rely on the reader for order or range.
  EXPECT_EQ(grad.as<Background::Gradient>()->stops[1].at, -1.0f);
  EXPECT_EQ(read<Background>(R"(["wallpaper", "dunes"])").as<Background::Wallpaper>()->name, "dunes");

  // Written with `type` first and the variant's own fields after it.
  EXPECT_EQ(json::dump_compact(json::to_ordered(Background{})), R"({"type":"wallpaper","name":"stage"})");
  // A variant without fields is written as an object holding just its tag, not as a bare string,
  // which the reader would refuse.
  EXPECT_EQ(json::dump_compact(json::to_ordered(Background{Background::System{}})), R"({"type":"system"})");
  // The colours are built from three numbers, and the fourth written value, 1.0, shows that alpha
  // defaults to opaque.
  EXPECT_EQ(json::dump_compact(json::to_ordered(
                Background{Background::LinearGradient{Color::rgba(0, 0, 0), Color::rgba(1, 1, 1), 90}})),
            R"({"type":"linearGradient","from":[0.0,0.0,0.0,1.0],"to":[1.0,1.0,1.0,1.0],"angleDeg":90.0})");
}

TEST(StyleBackground, ShadowAndInset) {
  // Five values fill the record, so a sixth is an error, while an empty array or object gives all
  // defaults. Numbers do not stand in for booleans.
  const Case shadow[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"([0.5, 10, 45, 20, false])", "ok"},
      {R"([0.5, 10, 45, 20, false, 1])", "invalid length 6, expected fewer elements in array"},
      {R"({"directional": 0})", "invalid type: integer `0`, expected a boolean"},
      {R"("soft")", R"(invalid type: string "soft", expected struct Shadow)"},
  };
  expect_cases<Shadow>(shadow);
  // Setting one key must leave the other four at the defaults checked here.
  Shadow only = read<Shadow>(R"({"directional": false})");
  EXPECT_EQ(only.intensity, 0.6f);
  EXPECT_EQ(only.distance, 30.0f);
  EXPECT_EQ(only.angle_deg, 90.0f);
  EXPECT_EQ(only.blur, 60.0f);
  EXPECT_FALSE(only.directional);

  // `origin` needs exactly two numbers but has no range check, so -1 passes. The array form
  // follows the field order size, color, alpha, origin.
  const Case inset[] = {
      {R"({})", "ok"},
      {R"({"origin": [0.5, -1]})", "ok"},
      {R"({"origin": [0.5]})", "invalid length 1, expected an array of length 2"},
      {R"({"origin": ["a", 0]})", R"(invalid type: string "a", expected f32)"},
      {R"([4, [1, 0, 0, 1], 0.5, [1, 0]])", "ok"},
      {R"(null)", "invalid type: null, expected struct Inset"},
  };
  expect_cases<Inset>(inset);
  Inset d = read<Inset>("{}");
  EXPECT_EQ(d.size, 0.0f);
  EXPECT_EQ(d.color, Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(d.alpha, 0.35f);
  EXPECT_EQ(d.origin, (Pair32{0, 0}));
  // Keys come out in the same order that the array form uses. The float alpha is written in its
  // short form, 0.35, not with the digits of its widened double.
  EXPECT_EQ(json::dump_compact(json::to_ordered(Inset{})),
            R"({"size":0.0,"color":[1.0,1.0,1.0,1.0],"alpha":0.35,"origin":[0.0,0.0]})");
}

TEST(StyleBackground, CameraBackgroundVariants) {
  // The same tag rules as for backgrounds, with their own variant list. `original` ignores a stray
  // `amount` key, but ["original", 1] fails because elements are counted. `dim` likewise ignores a
  // `color` key.
  const Case cases[] = {
      {R"({"type": "original"})", "ok"},
      {R"(["original"])", "ok"},
      {R"({"type": "original", "amount": 3})", "ok"},
      {R"({"type": "blur", "amount": 12})", "ok"},
      {R"(["blur", 12])", "ok"},
      {R"({"type": "blur"})", "missing field `amount`"},
      {R"(["blur"])", "invalid length 0, expected struct variant CameraBackground::Blur with 1 element"},
      {R"(["dim"])", "invalid length 0, expected struct variant CameraBackground::Dim with 1 element"},
      {R"(["blur", 12, 3])", "invalid length 2, expected 1 element in sequence"},
      {R"(["original", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"type": "dim", "amount": 0.5, "color": [1, 0, 0, 1]})", "ok"},
      {R"({"type": "solid", "color": [0.1, 0.2, 0.3, 1]})", "ok"},
      {R"({"type": "image", "path": 5})", "invalid type: integer `5`, expected path string"},
      {R"({"type": "Blur", "amount": 1})",
       "unknown variant `Blur`, expected one of `original`, `blur`, `dim`, `solid`, `image`"},
      {R"({"amount": 1})", "missing field `type`"},
      {R"([])", "missing field `type`"},
      {R"({"type": 1})", "invalid type: integer `1`, expected variant identifier"},
      {R"("blur")", R"(invalid type: string "blur", expected internally tagged enum CameraBackground)"},
  };
  expect_cases<CameraBackground>(cases);
  auto dim = read<CameraBackground>(R"({"type": "dim", "amount": 0.5})");
  ASSERT_TRUE(dim.as<CameraBackground::Dim>());  // dim, not blur, though both hold an amount
  EXPECT_EQ(dim.as<CameraBackground::Dim>()->amount, 0.5f);
  // to_value widens the float to a double, so 0.1f prints as 0.10000000149011612, and `amount`
  // comes before `type`. Text from this path therefore differs from to_ordered, which puts the tag
  // first.
  EXPECT_EQ(json::dump_compact(json::to_value(CameraBackground{CameraBackground::Blur{0.1f}})),
            R"({"amount":0.10000000149011612,"type":"blur"})");
  // The default camera background leaves the picture as `original`, with no field besides the tag.
  EXPECT_EQ(json::dump_compact(json::to_ordered(CameraBackground{})), R"({"type":"original"})");
}

TEST(StyleBackground, ColourLookReferences) {
  // With two variants the message reads "expected `builtin` or `file`" instead of "expected one
  // of". The tag decides which key is required: a builtin look with a `path` still fails for lack
  // of `name`, since the path key does not count.
  const Case cases[] = {
      {R"({"type": "builtin", "name": "x"})", "ok"},
      {R"({"type": "file", "path": "/looks/warm.cube"})", "ok"},
      {R"(["file", "/looks/warm.cube"])", "ok"},
      {R"({"type": "builtin", "path": "x.cube"})", "missing field `name`"},
      {R"({"type": "file"})", "missing field `path`"},
      {R"({"type": "builtin", "name": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"type": "file", "path": 3})", "invalid type: integer `3`, expected path string"},
      {R"({"type": "Builtin", "name": "x"})", "unknown variant `Builtin`, expected `builtin` or `file`"},
      {R"({"type": 1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({})", "missing field `type`"},
      {R"(["builtin"])", "invalid length 0, expected struct variant LutRef::Builtin with 1 element"},
      {R"(["file"])", "invalid length 0, expected struct variant LutRef::File with 1 element"},
      {R"(["file", "a", "b"])", "invalid length 2, expected 1 element in sequence"},
      {R"("warm")", R"(invalid type: string "warm", expected internally tagged enum LutRef)"},
  };
  expect_cases<LutRef>(cases);

  // As the camera's optional `lut`: null is no look, {} a missing tag.
  EXPECT_FALSE(read<CameraStyle>(R"({"lut": null})").lut);
  // Once an object is present it must be a complete reference. The nested error comes through
  // unchanged, without naming `lut`.
  EXPECT_EQ(value_error<CameraStyle>(R"({"lut": {}})"), "missing field `type`");
  LutRef file{LutRef::File{"/looks/warm.cube"}};
  EXPECT_EQ(json::dump_compact(json::to_value(file)), R"({"path":"/looks/warm.cube","type":"file"})");
  // In the written value `path` precedes `type`, so this round trip also shows that the tag need
  // not come first when an object is read.
  EXPECT_EQ(*json::from_value<LutRef>(json::to_value(file)), file);
}

}  // namespace
}  // namespace palvoro::style_test
