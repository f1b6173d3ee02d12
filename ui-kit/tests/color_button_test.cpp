/*
 * Checks the colour button in its wide form, with hex digits and a percentage, and as a plain
 * swatch that opens the colour picker in a popup. The button writes through a pointer to the
 * caller's colour, so the tests read the result from their own variable. A changed colour joins
 * the host's recent colours only once the popup has closed, so the order of drag, close and check
 * matters.
 */
#include "ui-kit/src/widgets/color_button.h"

#include <gtest/gtest.h>

#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

TEST(ColorButton, WideFieldSizeDigitsAndPercent) {
  struct Case {
    float area;
    Color color;
    const char* percent;
  };
  // The width is capped at 200 and shrinks to a narrower area: 150 gives 150, 400 gives 200. Alpha
  // 128 of 255 is 50.2 percent and shows as 50%.
  for (Case c : {Case{150, Color{64, 32, 0, 128}, "50%"}, Case{400, Color::rgb(0x336699), "100%"},
                 Case{400, Color{0, 0, 0, 0}, "0%"}}) {
    Script s;
    s.in.screen = {c.area, 300};
    Color col = c.color;
    Response r = s.frame([&](Ui& ui) { return color_button(ColorButton{{}, &col, 28, true, true, {}}, ui); });
    EXPECT_EQ(r.rect.width(), std::min(c.area, 200.0f));
    EXPECT_EQ(r.rect.height(), 28);
    EXPECT_NE(s.text(c.percent), nullptr) << c.percent;
    EXPECT_NE(s.text(hex_text(col, false)), nullptr);
    EXPECT_NE(s.host.find_access(hex_text(col, true)), nullptr);
  }
  // A translucent colour: six digits shown, eight in the accessibility name.
  Script s;
  Color col{64, 32, 0, 128};
  s.frame([&](Ui& ui) { return color_button(ColorButton{{}, &col, 28, true, true, {}}, ui); });
  // The stored channels are multiplied by alpha, so the digits divide it out again: 64 * 255 / 128
  // rounds to 128, hex 80, and 32 gives 64, hex 40.
  EXPECT_NE(s.text("804000"), nullptr);
  EXPECT_NE(s.host.find_access("80400080"), nullptr);
}

// Two buttons with separate colours in one host, so that what they share through the host can be
// seen. Only the first one's Response is kept in last.
struct ButtonRig {
  Script s;
  Color color = Color::rgb(0x3366CC);
  Color other = Color::rgb(0x000000);
  Response last;
  void frame() {
    last = s.frame([&](Ui& ui) {
      Ui row = ui.child({{20, 20}, {600, 60}}, Ui::Flow::LeftToRight);
      Response r = color_button(ColorButton{{}, &color, 28, false, false, {}}, row);
      color_button(ColorButton{{}, &other, 28, false, false, std::string("Other")}, row);
      return r;
    });
  }
  // Moves, presses and releases in three separate frames, so the host sees the pointer over the
  // target before the button goes down.
  void click(Vec2 at) {
    s.in.pointer = at;
    frame();
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    frame();
  }
  const AccessNode* picker() const { return s.host.find_access("Colour picker"); }
};

TEST(ColorButton, OpensThePickerEditsInPlaceAndRemembersTheColour) {
  ButtonRig b;
  b.frame();
  // The row starts at 20, 20 and the first button is 28 high, so 34, 34 is inside it and 48 is its
  // lower edge.
  b.click({34, 34});
  ASSERT_NE(b.picker(), nullptr);
  Rect p = b.picker()->rect;
  EXPECT_GT(p.min.y, 48);  // below the button
  // The open swatch wears the accent ring.
  bool ring = false;
  for (const Shape* sh : b.s.shapes(ShapeKind::Rect)) ring = ring || sh->stroke == Palette::default_dark().accent_hover;
  EXPECT_TRUE(ring);

  // Drag the hue; every change is written back as it happens.
  float hue_y = p.min.y + 144 + 18;
  b.s.in.pointer = {p.min.x + 30, hue_y};
  b.frame();
  b.s.in.primary_down = true;
  b.frame();
  b.frame();
  b.s.in.pointer = {p.min.x + 60, hue_y};
  b.frame();
  // Read before the release, because changed belongs to the frame in which the pointer moved.
  EXPECT_TRUE(b.last.changed);
  b.s.in.primary_down = false;
  b.frame();
  Color dragged = b.color;
  EXPECT_NE(dragged, Color::rgb(0x3366CC));
  // Letting go of the strip does not add to the recent colours while the picker is still open;
  // otherwise each drag would leave an entry.
  EXPECT_FALSE(recent_colors(b.s.host).has_value());

  b.s.press(Key::Escape);
  b.frame();
  b.frame();
  EXPECT_EQ(b.picker(), nullptr);
  // Escape closes the picker but does not undo the edit, which was already written to the caller's
  // colour.
  EXPECT_EQ(b.color, dragged);
  ASSERT_TRUE(recent_colors(b.s.host).has_value());
  EXPECT_EQ(recent_colors_or_empty(b.s.host).front(), dragged);

  // Another button's picker offers it as its first recent swatch.
  const AccessNode* other = b.s.host.find_access("Other");
  ASSERT_NE(other, nullptr);
  b.click(other->rect.center());
  ASSERT_NE(b.picker(), nullptr);
  EXPECT_NE(b.s.host.find_access(hex_text(dragged, true)), nullptr);
}

TEST(ColorButton, OpeningAndClosingWithoutAChangeAddsNothing) {
  ButtonRig b;
  b.frame();
  b.click({34, 34});
  ASSERT_NE(b.picker(), nullptr);
  // The press lands outside the popup but on its own button, so it must close the popup without
  // opening it again.
  b.click({34, 34});  // the button closes its own popup
  b.frame();
  EXPECT_EQ(b.picker(), nullptr);
  EXPECT_FALSE(recent_colors(b.s.host).has_value());
}

}  // namespace
}  // namespace palvoro::ui_kit
