/*
 * Checks the sizes, colours and drawn shapes of badges, brand marks and keycaps. The tests that
 * draw run a widget inside a scripted frame, take its response back from the callback, then read
 * the recorded shapes and accessibility entries. Shapes are picked by kind and index, so these
 * checks depend on the order in which a widget draws. Expected text widths are measured within the
 * same frame, which keeps them independent of the font's real metrics. The palette and triangle
 * tests call their functions directly, without a frame.
 */
#include "ui-kit/src/widgets/badge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

TEST(Badge, LeadAndSizeFollowDotAndIcon) {
  struct Case {
    const char* what;
    bool dot;
    const char* icon;
    float lead;
  };
  for (Case c : {Case{"plain", false, "", 0}, Case{"dot", true, "", 10}, Case{"icon", false, "\xE2\x97\x8F", 16},
                 Case{"dot wins", true, "\xE2\x97\x8F", 10}}) {
    Script s;
    float tw = 0;
    Response r = s.frame([&](Ui& ui) {
      // Must use the same font as the badge's own text, or the width check below compares two
      // different measurements.
      tw = ui.measure_text("Connected", font(1, 11)).x;
      return badge(ui, Badge{"Connected", c.icon, c.dot, Tone::Success});
    });
    // The 16 is 8 units of padding on each side. With an icon the text therefore starts at 8 + 16
    // = 24 and the badge ends 8 units after it.
    EXPECT_FLOAT_EQ(r.rect.width(), tw + 16 + c.lead) << c.what;
    EXPECT_EQ(r.rect.height(), 20) << c.what;
    const Shape* pill = s.shapes(ShapeKind::Rect)[0];
    EXPECT_EQ(pill->rounding, 255) << c.what;  // the painter limits it to half the height
    EXPECT_EQ(s.shapes(ShapeKind::Circle).size(), c.dot ? 1u : 0u) << c.what;
    const Shape* text = s.text("Connected");
    // Stops the test on a missing text, because the next line dereferences the pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->rect.min.x, 8 + c.lead) << c.what;
    EXPECT_EQ(s.host.find_access("Connected")->role, Role::Label);
  }
}

TEST(Badge, ToneColours) {
  Palette d = Palette::default_dark(), l = Palette::default_light();
  // The fill agrees with the text colour scaled by 0.16 in all four channels: 61, 214, 140 and 255
  // become 9.76, 34.24, 22.4 and 40.8, which round to 10, 34, 22 and 41.
  EXPECT_EQ(badge_colors(Tone::Success, d).fill, (Color{10, 34, 22, 41}));
  EXPECT_EQ(badge_colors(Tone::Success, d).text, Color::rgb(0x3DD68C));
  EXPECT_EQ(badge_colors(Tone::Success, l).fill, (Color{5, 27, 18, 41}));
  EXPECT_EQ(badge_colors(Tone::Neutral, d).fill, d.surface_hover);
  EXPECT_EQ(badge_colors(Tone::Accent, d).text, d.accent_hover);
  EXPECT_EQ(badge_colors(Tone::Accent, d).fill, d.accent_soft);
  EXPECT_EQ(badge_colors(Tone::Danger, l).text, l.danger);
}

TEST(BrandMarks, RoundedTriangleHas30PointsCoveringItsBox) {
  auto pts = rounded_triangle({{{14, 14}, {14, 132}, {118, 73}}}, 1, {0, 0});
  ASSERT_EQ(pts.size(), 30u);
  float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f, area = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    minx = std::min(minx, pts[i].x);
    maxx = std::max(maxx, pts[i].x);
    miny = std::min(miny, pts[i].y);
    maxy = std::max(maxy, pts[i].y);
    // The modulo joins the last point to the first, since the sum below needs a closed outline.
    Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // Ten points per corner arc come within a tenth of a unit of the box.
  EXPECT_NEAR(minx, 0, 0.15);
  EXPECT_NEAR(miny, 0, 0.15);
  EXPECT_NEAR(maxy, 146, 0.15);
  EXPECT_NEAR(maxx, 132, 0.15);  // the right corner's arc reaches 118 + 14
  // The sum is twice the signed area, so its sign gives the winding. The three corners in the
  // order passed in would give -12272, so a positive result means the outline runs the opposite
  // way round.
  EXPECT_GT(area, 0);
  // Scale and offset apply after rounding.
  auto moved = rounded_triangle({{{14, 14}, {14, 132}, {118, 73}}}, 0.5f, {10, 20});
  EXPECT_NEAR(moved[0].x, pts[0].x * 0.5f + 10, 1e-4);
  EXPECT_NEAR(moved[0].y, pts[0].y * 0.5f + 20, 1e-4);
}

TEST(BrandMarks, PlayAndLogoGeometry) {
  Script s;
  Response play = s.frame([&](Ui& ui) { return play_mark_ui(ui, 48); });
  EXPECT_EQ(play.rect.width(), 48);
  const Shape* tile = s.shapes(ShapeKind::Rect)[0];
  EXPECT_EQ(tile->rounding, 11);
  EXPECT_EQ(tile->fill, Color::rgb(0x1E1E1E));
  const Shape* tri = s.shapes(ShapeKind::Path)[0];
  EXPECT_EQ(tri->stroke, Color::rgb(0xFF8A5C));
  // 22.08 is 0.46 of the 48 unit tile. The width keeps the 132 by 146 proportions of the rounded
  // triangle: 22.08 * 132 / 146 = 19.96.
  EXPECT_NEAR(tri->rect.height(), 22.08f, 0.02f);
  EXPECT_NEAR(tri->rect.width(), 19.96f, 0.02f);
  // The triangle sits about 1.6 units right of the tile's centre at 24.
  EXPECT_NEAR(tri->rect.center().x - 24, 0.08f * 19.96f, 0.02f);

  // The wordmark's mark: the second disc is centred 245 of the 146 units of
  // its height from the left edge.
  for (float h : {146.0f, 24.0f}) {
    Response mark = s.frame([&](Ui& ui) { return wordmark_ui(ui, h, logo_colors(ui)); });
    EXPECT_GE(mark.rect.height(), h);
    // At height 24 the centre lies at 245 * 24 / 146, about 40.27. Index 1 must mean this frame's
    // second disc, so shapes from the previous frame may not linger.
    EXPECT_NEAR(s.shapes(ShapeKind::Circle)[1]->rect.center().x, 245 * h / 146.0f, 1e-3);
  }
}

TEST(BrandMarks, StandardColoursFollowTheMode) {
  for (bool dark : {true, false}) {
    Script s;
    // Set before the frame runs, because the colours are chosen while drawing.
    s.in.dark = dark;
    s.frame([&](Ui& ui) { return wordmark(ui, 24); });
    EXPECT_EQ(s.shapes(ShapeKind::Circle)[0]->fill, dark ? Color::rgb(0xF7F5F2) : Color::rgb(0x1E1E1E));
    EXPECT_EQ(s.shapes(ShapeKind::Path)[0]->stroke, Color::rgb(0xFF8A5C));
    // The name follows the mark, its baseline 156.6 units down.
    std::string name;
    for (const Shape* t : s.shapes(ShapeKind::Text)) {
      name += t->text;
      // At height 24 this is about 91.2. Each text shape must start there, while the joined name
      // below also fails if no text was drawn.
      EXPECT_NEAR(t->rect.min.x, 554.9f * 24 / 146, 1e-3);
    }
    EXPECT_EQ(name, "palvoro");
  }
}

TEST(Keycaps, CapsAreSquareOrPaddedAndSpacedBySize) {
  for (bool small : {false, true}) {
    Script s;
    float ctrl = 0;
    Response r = s.frame([&](Ui& ui) {
      ctrl = ui.measure_text("Ctrl", font(1, small ? 11 : 12)).x;
      return keycaps_ui(ui, Keycaps{{"Ctrl", "K"}, small});
    });
    float H = small ? 18 : 20, gap = small ? 3 : 4;
    auto caps = s.shapes(ShapeKind::Rect);
    ASSERT_EQ(caps.size(), 2u);
    // A cap has 5 units of padding on each side of its label but is never narrower than it is
    // high, which is why the single letter gives a square.
    EXPECT_FLOAT_EQ(caps[0]->rect.width(), std::max(ctrl + 10, H));
    EXPECT_EQ(caps[1]->rect.width(), H);
    EXPECT_EQ(caps[1]->rect.height(), H);
    EXPECT_FLOAT_EQ(caps[1]->rect.min.x - caps[0]->rect.max.x, gap);
    EXPECT_FLOAT_EQ(r.rect.width(), caps[0]->rect.width() + gap + H);
    for (const Shape* c : caps) {
      EXPECT_EQ(c->rounding, 4);
      EXPECT_EQ(c->stroke_width, 1);
    }
    auto edges = s.shapes(ShapeKind::Line);
    ASSERT_EQ(edges.size(), 2u);
    // Each cap has one edge line, drawn in cap order and inset by 2 units at both ends.
    EXPECT_FLOAT_EQ(edges[1]->rect.min.x, caps[1]->rect.min.x + 2);
    EXPECT_FLOAT_EQ(edges[1]->rect.max.x, caps[1]->rect.max.x - 2);
    EXPECT_EQ(edges[1]->stroke, (Color{0, 0, 0, 70}));
    EXPECT_EQ(s.text("K")->font_size, small ? 11 : 12);
    // The accessible name joins the key labels without a separator.
    EXPECT_NE(s.host.find_access("CtrlK"), nullptr);
  }
}

TEST(Keycaps, EmptyRowAndPlacedRow) {
  Script s;
  Response r = s.frame([&](Ui& ui) { return keycaps_ui(ui, Keycaps{}); });
  EXPECT_EQ(r.rect.width(), 0);
  // An empty row takes no width but keeps the regular cap height.
  EXPECT_EQ(r.rect.height(), 20);
  EXPECT_TRUE(s.host.shapes().empty());
  r = s.frame([&](Ui& ui) { return keycaps_in_rect(ui, {{100, 100}, {160, 140}}, Keycaps{{"K"}, true}); });
  // The given rect spans 100 to 160 and 100 to 140, so its centre is (130, 120).
  EXPECT_EQ(r.rect.center(), (Vec2{130, 120}));
}

}  // namespace
}  // namespace palvoro::ui_kit
