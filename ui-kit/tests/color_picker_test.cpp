/*
 * Checks the conversions between hue, saturation, value and hex text, the list of recent colours
 * kept in the host, and the picker built on them. The caller's colour holds 8-bit channels
 * multiplied by alpha, which cannot tell the hue of a grey or a black. The picker therefore keeps
 * a PickerState in the host between frames, and several tests edit through such colours to see
 * that the hue survives. Pointer positions are worked out from the layout that the geometry test
 * pins down.
 */
#include "ui-kit/src/widgets/color_picker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

TEST(ColourConversions, HsvaToColour) {
  struct Case {
    float h, s, v, a;
    Color want;
  };
  // Hue is counted in turns and wraps, so 1 is red again and -1/6 is the same as 5/6, magenta.
  // Channels round to the nearest: 0.5 * 255 is 127.5 and gives 128. Alpha is multiplied in, so
  // half-opaque red is 128, 0, 0, 128.
  const Case cases[] = {
      {0, 1, 1, 1, Color::rgb(0xFF0000)},       {1.0f / 3, 1, 1, 1, Color::rgb(0x00FF00)},
      {2.0f / 3, 1, 1, 1, Color::rgb(0x0000FF)}, {1, 1, 1, 1, Color::rgb(0xFF0000)},  // wraps
      {-1.0f / 6, 1, 1, 1, Color::rgb(0xFF00FF)}, {0.5f, 0, 0.5f, 1, Color::rgb(0x808080)},
      {0, 1, 1, 0, Color{0, 0, 0, 0}},           {0, 1, 1, 0.5f, Color{128, 0, 0, 128}},
      {0.1f, 0.5f, 0, 1, Color::rgb(0x000000)},
  };
  for (const Case& c : cases) EXPECT_EQ(hsva_to_color(c.h, c.s, c.v, c.a), c.want) << c.h << " " << c.s << " " << c.v << " " << c.a;
}

TEST(ColourConversions, HexTextAndParsing) {
  EXPECT_EQ(hex_text(Color{64, 32, 0, 128}, true), "80400080");
  EXPECT_EQ(hex_text(Color{64, 32, 0, 128}, false), "804000");
  EXPECT_EQ(hex_text(Color::rgb(0xFF8800), true), "FF8800");
  EXPECT_EQ(hex_text(Color{}, true), "00000000");

  struct Case {
    const char* text;
    bool ok;
    Color color;
    bool alpha;
  };
  // Three digits are doubled, leading # signs and outer spaces are dropped, and a space inside
  // fails. In "ff880080" alpha is 128, so green 136 is stored as 136 * 128 / 255, or 68. The last
  // field tells whether the text itself gave an alpha.
  const Case cases[] = {
      {"abc", true, Color::rgb(0xAABBCC), false},
      {"##FF8800", true, Color::rgb(0xFF8800), false},
      {"  ff880080 ", true, Color{128, 68, 0, 128}, true},
      {"#000", true, Color::rgb(0x000000), false},
      {"12345", false, {}, false},
      {"#GG0000", false, {}, false},
      {"", false, {}, false},
      {"#", false, {}, false},
      {"ff8800 80", false, {}, false},
  };
  for (const Case& c : cases) {
    auto got = parse_hex_color(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->first, c.color) << c.text;
    EXPECT_EQ(got->second, c.alpha) << c.text;
  }
}

TEST(RecentColours, MostRecentFirstWithoutDuplicatesAtMostTen) {
  Host host;
  // Before the first push there is no list at all, which recent_colors tells apart from an empty
  // one; recent_colors_or_empty hides the difference.
  EXPECT_FALSE(recent_colors(host).has_value());
  EXPECT_TRUE(recent_colors_or_empty(host).empty());
  // Twelve pushes leave the colours 11 down to 2. Colour 5 is then among them, so pushing it again
  // moves it to the front and drops nothing.
  for (std::uint32_t i = 0; i < 12; ++i) push_recent_color(host, Color::rgb(i));
  auto list = recent_colors_or_empty(host);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), Color::rgb(11));
  push_recent_color(host, Color::rgb(5));
  list = recent_colors_or_empty(host);
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], Color::rgb(5));
  EXPECT_EQ(std::count(list.begin(), list.end(), Color::rgb(5)), 1);
}

// Keeps the caller's side of the picker between frames: the colour edited, the swatches offered
// and whether opacity can be set. The picker is 232 wide and starts at 0, 0, so positions in the
// tests are also positions in the picker.
struct PickerRig {
  Script s;
  Color color = Color::rgb(0xFF0000);
  bool alpha = false;
  std::vector<Color> swatches;
  Response frame() {
    return s.frame([&](Ui& ui) { return color_picker(ColorPicker{swatches, &color, 232, alpha}, ui); });
  }
  // Presses at the first point and holds there for a frame before moving, so the drag belongs to
  // the part under that point even when the second one lies far outside it.
  void drag(Vec2 from, Vec2 to) {
    s.in.pointer = from;
    frame();
    s.in.primary_down = true;
    frame();
    frame();
    s.in.pointer = to;
    frame();
    s.in.primary_down = false;
    frame();
  }
};

TEST(ColorPicker, GeometryOfTheParts) {
  for (bool alpha : {false, true}) {
    PickerRig p;
    p.alpha = alpha;
    p.swatches = {Color::rgb(0x112233), Color{10, 10, 10, 128}};
    Response r = p.frame();
    // The hex field starts 38 below the 144 high area, and the opacity strip pushes it down by
    // another 20.
    float hex_top = alpha ? 202 : 182;
    EXPECT_EQ(r.rect.min, (Vec2{0, 0}));
    // Below the field of 28 come a gap of 12 and one row of swatches 20 high.
    EXPECT_FLOAT_EQ(r.rect.max.y, hex_top + 28 + 12 + 20);
    // The hex field's box and its swatches.
    bool field = false;
    for (const Shape* sh : p.s.shapes(ShapeKind::Rect))
      if (sh->rect.min.y == hex_top && sh->rect.height() == 28 && sh->rect.min.x == 0) {
        field = true;
        EXPECT_FLOAT_EQ(sh->rect.max.x, alpha ? 232 - 72 : 232);
      }
    EXPECT_TRUE(field);
    const AccessNode* sw = p.s.host.find_access("14141480");
    ASSERT_NE(sw, nullptr);
    // Eight swatches of 20 take 160 of the 232, and the other 72 are shared by seven gaps. The
    // second swatch therefore starts at 20 + 10.29. Its name comes from 10 * 255 / 128, which
    // rounds to 20, hex 14.
    EXPECT_NEAR(sw->rect.min.x, 20 + (232 - 160) / 7.0f, 1e-4);
    EXPECT_FLOAT_EQ(sw->rect.min.y, hex_top + 40);
    EXPECT_NE(p.s.host.find_access("Colour picker"), nullptr);
    EXPECT_EQ(p.s.host.find_access("Opacity") != nullptr, alpha);
  }
}

TEST(ColorPicker, DraggingThroughBlackKeepsHueAndSaturation) {
  PickerRig p;
  p.color = hsva_to_color(0.6f, 0.7f, 0.8f, 1);
  p.frame();
  // Saturation runs across and value runs up, so value 0.8 lies at 0.2 of the height. The end at
  // 400 is far below the area and clamps to value 0.
  p.drag({0.7f * 232, 0.2f * 144}, {0.7f * 232, 400});  // down to value 0
  EXPECT_EQ(p.color, Color::rgb(0x000000));
  p.drag({0.7f * 232, 140}, {0.7f * 232, 0.2f * 144});
  Hsva h = to_hsva(p.color);
  // The hue is read back from 8-bit channels, so it can only be near the one set.
  EXPECT_NEAR(h.h, 0.6f, 0.01f);
  EXPECT_NEAR(h.s, 0.7f, 0.01f);
  // Black set from outside keeps the picker's hue and saturation too.
  p.color = Color::rgb(0x000000);
  // This frame lets the picker meet the outside change before the drag begins.
  p.frame();
  p.drag({0.7f * 232, 140}, {0.7f * 232, 0.2f * 144});
  EXPECT_NEAR(to_hsva(p.color).h, 0.6f, 0.01f);
}

TEST(ColorPicker, StripEndsClamp) {
  PickerRig p;
  p.alpha = true;
  p.color = hsva_to_color(0.3f, 1, 1, 0.5f);
  p.frame();
  p.drag({100, 144 + 18}, {1000, 144 + 18});
  // The hue stops just short of 1, because 1 wraps to 0. The state is stored under the picker's
  // id, taken here from the last accessibility node.
  EXPECT_NEAR(p.s.host.get<PickerState>(p.s.host.access_nodes().back().id)->hue, 0.9999f, 1e-6);
  p.drag({100, 144 + 40}, {-1000, 144 + 40});
  EXPECT_EQ(p.color.a, 0);
  p.drag({100, 144 + 40}, {1000, 144 + 40});
  EXPECT_EQ(p.color.a, 255);
}

TEST(ColorPicker, TypedHexCommitsOnEnterAndEscapeDiscards) {
  PickerRig p;
  p.alpha = true;
  p.color = Color{128, 0, 0, 128};
  p.frame();
  // Clicks into the hex field, which with opacity on spans 202 to 230, then replaces its text and
  // ends with the given key. The text and the key go in separate frames.
  auto type = [&](const std::string& text, Key end) {
    p.s.in.pointer = {60, 144 + 58 + 14};
    p.s.in.primary_down = true;
    p.frame();
    p.s.in.primary_down = false;
    p.frame();
    p.frame();
    // Select what is there and type over it.
    p.s.in.keys.push_back({Key::A, false, true});
    p.frame();
    p.s.in.text = text;
    p.frame();
    p.s.press(end);
    p.frame();
    p.frame();
  };
  type("ff880080", Key::Enter);
  EXPECT_EQ(p.color, (Color{128, 68, 0, 128}));
  type("00ff00", Key::Escape);
  EXPECT_EQ(p.color, (Color{128, 68, 0, 128}));
  type("808080", Key::Enter);  // a grey keeps the hue it had
  EXPECT_EQ(hex_text(p.color, false), "808080");
  PickerState* st = p.s.host.get<PickerState>(p.s.host.access_nodes().back().id);
  ASSERT_NE(st, nullptr);
  // Grey has no hue of its own, so the state must still hold the one from the colour committed
  // before it.
  EXPECT_NEAR(st->hue, to_hsva(Color{128, 68, 0, 128}).h, 1e-6);
}

TEST(ColorPicker, SwatchesAreCallersThenRecentCappedAtTwenty) {
  PickerRig p;
  // The colours are all different, also from the recent ones below: the last product is 0x1000000
  // and wraps to 000001. No duplicate can lower the count, so of 26 candidates the cap alone
  // leaves 20, the caller's 16 and four recent ones.
  for (std::uint32_t i = 0; i < 16; ++i) p.swatches.push_back(Color::rgb(0x100000 * (i + 1) % 0xFFFFFF));
  for (std::uint32_t i = 0; i < 10; ++i) push_recent_color(p.s.host, Color::rgb(0x000100 * (i + 1)));
  p.frame();
  int swatches = 0;
  for (const AccessNode& n : p.s.host.access_nodes())
    if (n.role == Role::Button && n.label.size() == 6) ++swatches;
  EXPECT_EQ(swatches, 20);
  // A click on a translucent swatch takes its alpha even with opacity off.
  p.swatches = {Color{10, 10, 10, 128}};
  p.frame();
  const AccessNode* sw = p.s.host.find_access("14141480");
  ASSERT_NE(sw, nullptr);
  p.s.click(sw->rect.center(), [&](Ui& ui) { return color_picker(ColorPicker{p.swatches, &p.color, 232, false}, ui); });
  EXPECT_EQ(p.color, (Color{10, 10, 10, 128}));
}

}  // namespace
}  // namespace palvoro::ui_kit
