/*
 * Checks the number box from its derived settings through layout and editing to its focused and
 * disabled looks. The first test calls number_box_settings directly; the others draw through a
 * Script, which feeds input to a frame body and is then asked for the shapes and text it drew. The
 * edited float lives in the test and is captured by reference, so a change made in one frame
 * carries into the next.
 */
#include "ui-kit/src/widgets/number_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

TEST(NumberBox, AutomaticDecimalsAndSpeedFromTheRange) {
  struct Case {
    const char* what;
    std::optional<std::pair<float, float>> range;
    std::optional<unsigned> decimals;
    std::optional<double> speed;
    double lo, hi;
    unsigned want_decimals;
    double want_speed;
  };
  // The largest finite float, written as a double: the limits expected when no range is given.
  const double big = 3.4028234663852886e38;
  // The bounded speeds fit span / 300, but at least one unit of the last decimal shown: 720 / 300
  // gives 2.4, while 100 / 300 gives way to 1 and 20 / 300 to 0.1. The unbounded and the huge span
  // expect a flat 0.1.
  const Case cases[] = {
      {"percent", std::pair{0.0f, 100.0f}, {}, {}, 0, 100, 0, 1},
      {"angle", std::pair{-360.0f, 360.0f}, {}, {}, -360, 360, 0, 2.4},
      {"unbounded", {}, {}, {}, -big, big, 2, 0.1},
      {"reversed", std::pair{100.0f, 0.0f}, {}, {}, 0, 100, 0, 1},
      {"small span", std::pair{0.0f, 5.0f}, {}, {}, 0, 5, 2, 5.0 / 300},
      {"tens", std::pair{0.0f, 20.0f}, {}, {}, 0, 20, 1, 0.1},
      {"explicit decimals", std::pair{0.0f, 1.0f}, 3u, {}, 0, 1, 3, 1.0 / 300},
      {"explicit speed", std::pair{0.0f, 1.0f}, {}, 0.5, 0, 1, 2, 0.5},
      {"huge span", std::pair{-1e7f, 1e7f}, {}, {}, -1e7, 1e7, 0, 0.1},
  };
  for (const Case& c : cases) {
    float v = 0;
    NumberBox b(v, c.range);
    b.decimals = c.decimals;
    b.speed = c.speed;
    NumberBoxSettings s = number_box_settings(b);
    EXPECT_EQ(s.min, c.lo) << c.what;
    EXPECT_EQ(s.max, c.hi) << c.what;
    EXPECT_EQ(s.decimals, c.want_decimals) << c.what;
    // Tight enough to demand double arithmetic: 2.4 held as a float is already off by about 1e-7.
    EXPECT_NEAR(s.speed, c.want_speed, 1e-9) << c.what;
  }
}

TEST(NumberBox, BoxGeometryTextAndTheUntouchedValue) {
  Script s;
  s.in.screen = {300, 200};
  float v = 50;
  Response r = s.frame([&](Ui& ui) { return percent_box(ui, "Opacity", v, 64); });
  EXPECT_EQ(r.rect.width(), 64);
  EXPECT_EQ(r.rect.height(), 28);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(v, 50);
  ASSERT_NE(s.text("50"), nullptr);
  ASSERT_NE(s.text("%"), nullptr);
  EXPECT_EQ(s.text("%")->rect.min.x, std::round(s.text("50")->rect.max.x + 1));
  const AccessNode* n = s.host.find_access("Opacity");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->value, "50");
  const Shape* box = s.shapes(ShapeKind::Rect)[0];
  EXPECT_EQ(box->rounding, 6);
  EXPECT_EQ(box->stroke_width, 1);

  float w = 1;
  NumberBox wide(w, std::pair{0.0f, 1.0f});
  // A NaN width fills the room there is, here the 300 points of the screen.
  wide.width = std::nanf("");
  r = s.frame([&](Ui& ui) { return number_box_ui(wide, ui); });
  EXPECT_EQ(r.rect.width(), 300);
  EXPECT_NE(s.text("1.00"), nullptr);
}

TEST(NumberBox, DragsAndTypingStayInRange) {
  Script s;
  float v = 50;
  auto body = [&](Ui& ui) { return percent_box(ui, "Opacity", v, 64); };
  s.in.pointer = {30, 14};
  s.frame(body);
  s.in.primary_down = true;
  s.frame(body);
  s.frame(body);
  s.in.pointer = {40, 14};
  s.frame(body);
  // The drag counts from the press at x = 30, so 15 points at a speed of 1 take 50 to 65.
  s.in.pointer = {45, 14};
  Response r = s.frame(body);
  EXPECT_TRUE(r.changed);
  EXPECT_NEAR(v, 50 + 15, 1e-4);  // one unit per point moved
  s.in.pointer = {2000, 14};
  s.frame(body);
  EXPECT_EQ(v, 100);
  s.in.primary_down = false;
  s.frame(body);
  // A click starts typing: the typed text replaces the value on Enter,
  // Escape leaves it.
  auto type = [&](const char* text, Key end) {
    s.click({30, 14}, body);  // opens the editor with the value selected
    s.frame(body);
    s.in.text = text;
    s.frame(body);
    s.press(end);
    s.frame(body);
    return s.frame(body);
  };
  type("25", Key::Enter);
  EXPECT_EQ(v, 25);
  type("70", Key::Escape);
  EXPECT_EQ(v, 25);
  type("2*(3+4)", Key::Enter);
  EXPECT_EQ(v, 14);
}

TEST(NumberBox, FocusAndDisabledLooks) {
  Palette p = Palette::default_dark();
  Script s;
  float v = 3;
  auto body = [&](Ui& ui) { return percent_box(ui, "Size", v, 84); };
  s.press(Key::Tab);
  s.frame(body);
  s.frame(body);
  // Lets the focus animation run out; the colours below are compared exactly, so a half-eased ring
  // would not match.
  s.t += 0.5;
  Response r = s.frame(body);
  EXPECT_TRUE(r.has_focus);
  auto rects = s.shapes(ShapeKind::Rect);
  EXPECT_EQ(rects[0]->stroke, p.accent_hover);
  ASSERT_GE(rects.size(), 2u);
  EXPECT_EQ(rects[1]->stroke, p.focus.scaled(0.22f));
  EXPECT_EQ(rects[1]->stroke_width, 3);

  Script d;
  d.frame([&](Ui& ui) {
    // Only the child is disabled, over the same area as its parent.
    Ui off = ui.child(ui.max_rect());
    off.set_enabled(false);
    return percent_box(off, "Size", v, 84);
  });
  const Shape* box = d.shapes(ShapeKind::Rect)[0];
  EXPECT_EQ(box->fill, p.sunken.scaled(0.6f));
  EXPECT_EQ(box->stroke, p.hairline);
  EXPECT_EQ(d.text("3")->fill, p.text_disabled);
}

}  // namespace
}  // namespace palvoro::ui_kit
