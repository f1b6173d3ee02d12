// The panel painter and its primitives: pixmaps checked where the outcome
// is fixed (stroke inside, hole untouched, arc direction, gradient ends,
// nested clips, shadows at the edges) and bad geometry.

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/tests/native/draw_pictures.h"

namespace palvoro {
namespace {

using draw_test::all_clear;
using draw_test::differing;
using draw_test::pixel;

using draw_test::kNaN;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;
constexpr Colour kRed = 0xFF0000FF;
using draw_test::kWhite;

Painter make(std::uint32_t w = 120, std::uint32_t h = 80, float scale = 1) { return *Painter::create(w, h, scale); }

TEST(PanelPainter, CreateClampsAndRefusesSizes) {
  auto tiny = Painter::create(0, 0, 1);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->width(), 1u);
  EXPECT_EQ(tiny->height(), 1u);
  EXPECT_EQ(tiny->top_layer().pixels.size(), 4u);
  EXPECT_FALSE(Painter::create(100000, 10, 1));
  EXPECT_FALSE(Painter::create(10, 100000, 1));
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(Painter::create(4, 4, bad)->scale(), 1.0f) << bad;
  }
  EXPECT_EQ(Painter::create(4, 4, 2)->scale(), 2.0f);
}

TEST(PanelPainter, RoundRectsAtTheirCorners) {
  Painter p = make();
  style::fill_round_rect(p, {10, 10, 40, 20}, 0, kRed);  // sharp
  EXPECT_EQ(pixel(p, 10, 10), kRed);
  EXPECT_EQ(pixel(p, 49, 29), kRed);
  EXPECT_EQ(pixel(p, 9, 10), 0u);
  EXPECT_EQ(pixel(p, 50, 29), 0u);

  Painter pill = make();
  style::fill_round_rect(pill, {10, 10, 40, 20}, 100, kRed);  // radius beyond half the height
  EXPECT_EQ(colour_a(pixel(pill, 10, 10)), 0);
  EXPECT_EQ(pixel(pill, 30, 20), kRed);
  EXPECT_EQ(pixel(pill, 20, 10), kRed);   // the straight top edge starts at x + 10
  EXPECT_LT(colour_a(pixel(pill, 12, 12)), 255);

  Painter circle = make();
  style::fill_circle(circle, 60, 40, 20, kRed);
  EXPECT_EQ(colour_a(pixel(circle, 41, 21)), 0);  // the square's corner
  EXPECT_EQ(pixel(circle, 60, 40), kRed);
  EXPECT_EQ(pixel(circle, 60, 21), kRed);
  EXPECT_EQ(pixel(circle, 78, 40), kRed);

  // Half-transparent colour: straight 128 at alpha 128, premultiplied 64.
  Painter half = make();
  style::fill_round_rect(half, {0, 0, 20, 20}, 4, 0x80404040);
  EXPECT_EQ(pixel(half, 10, 10), 0x80404040u);
  // Premultiplied colours come back as the same bytes wherever their
  // straight form rounds: the accent wash at 18 % keeps its 17 of blue.
  for (const Colour c : {Colour(0x2E11192E), Colour(0x290F1629), Colour(0x59203059), Colour(0xD94E75D9)}) {
    Painter tint = make();
    style::fill_round_rect(tint, {0, 0, 20, 20}, 0, c);
    EXPECT_EQ(pixel(tint, 10, 10), c) << std::hex << c;
  }
  style::fill_round_rect(half, {0, 0, 20, 20}, 4, 0x80404040);  // over itself
  EXPECT_EQ(pixel(half, 10, 10), 0xBF606060u);
}

TEST(PanelPainter, LinesHaveButtCaps) {
  Painter p = make();
  style::stroke_line(p, 10, 20, 50, 20, 4, kWhite);
  EXPECT_EQ(pixel(p, 10, 18), kWhite);
  EXPECT_EQ(pixel(p, 49, 21), kWhite);
  EXPECT_EQ(pixel(p, 9, 20), 0u);
  EXPECT_EQ(pixel(p, 50, 20), 0u);
  EXPECT_EQ(pixel(p, 30, 22), 0u);
  EXPECT_EQ(pixel(p, 30, 17), 0u);
}

TEST(PanelPainter, ScaleMultipliesPoints) {
  Painter p = make(40, 40, 2);
  style::fill_round_rect(p, {0, 0, 10, 10}, 0, kRed);
  EXPECT_EQ(pixel(p, 19, 19), kRed);
  EXPECT_EQ(pixel(p, 20, 19), 0u);
}

// Every fill and stroke with a transparent colour, and every degenerate
// shape, leaves the pixmap as it was.
TEST(PanelPainter, TransparentAndDegenerateDrawNothing) {
  const Colour clear = 0x00FFFFFF;
  const ColourStop one_stop[] = {{0, kRed}};
  const ColourStop two[] = {{0, kRed}, {1, kWhite}};
  const std::vector<std::pair<const char*, std::function<void(Painter&)>>> ops = {
      {"fill transparent", [&](Painter& p) { style::fill_round_rect(p, {10, 10, 50, 30}, 6, clear); }},
      {"circle transparent", [&](Painter& p) { style::fill_circle(p, 40, 40, 20, clear); }},
      {"outlined transparent", [&](Painter& p) { style::fill_round_rect_outlined(p, {10, 10, 50, 30}, 6, clear, clear); }},
      {"shaded transparent", [&](Painter& p) { style::fill_round_rect_shaded(p, {10, 10, 50, 30}, 6, clear); }},
      {"stroke transparent", [&](Painter& p) { style::stroke_round_rect(p, {10, 10, 50, 30}, 6, 2, clear); }},
      {"hole transparent", [&](Painter& p) { style::fill_with_hole(p, {0, 0, 120, 80}, {20, 20, 40, 20}, 4, clear); }},
      {"line transparent", [&](Painter& p) { style::stroke_line(p, 0, 0, 100, 60, 3, clear); }},
      {"arc transparent", [&](Painter& p) { style::stroke_arc(p, 60, 40, 20, 0, 3, 4, clear); }},
      {"triangle transparent", [&](Painter& p) { style::fill_rounded_triangle(p, {10, 10}, {10, 60}, {60, 35}, 4, clear); }},
      {"mark transparent", [&](Painter& p) { style::draw_mark(p, 0, 0, 40, clear, clear); }},
      {"empty rect", [&](Painter& p) { style::fill_round_rect(p, {10, 10, 0, 30}, 6, kRed); }},
      {"negative rect", [&](Painter& p) { style::fill_round_rect(p, {50, 50, -20, -20}, 6, kRed); }},
      {"NaN rect", [&](Painter& p) { style::fill_round_rect(p, {kNaN, 10, 20, 20}, 6, kRed); }},
      {"NaN size", [&](Painter& p) { style::fill_round_rect(p, {10, 10, kNaN, 20}, 6, kRed); }},
      {"NaN circle", [&](Painter& p) { style::fill_circle(p, 40, 40, kNaN, kRed); }},
      {"negative circle", [&](Painter& p) { style::fill_circle(p, 40, 40, -5, kRed); }},
      {"stroke wider than rect", [&](Painter& p) { style::stroke_round_rect(p, {10, 10, 20, 20}, 4, 30, kRed); }},
      {"stroke width 0", [&](Painter& p) { style::stroke_round_rect(p, {10, 10, 20, 20}, 4, 0, kRed); }},
      {"stroke width NaN", [&](Painter& p) { style::stroke_round_rect(p, {10, 10, 20, 20}, 4, kNaN, kRed); }},
      {"line width -1", [&](Painter& p) { style::stroke_line(p, 0, 0, 100, 60, -1, kRed); }},
      {"line of no length", [&](Painter& p) { style::stroke_line(p, 30, 30, 30, 30, 4, kRed); }},
      {"line through NaN", [&](Painter& p) { style::stroke_line(p, kNaN, 0, 100, 60, 4, kRed); }},
      {"arc 0 to 0", [&](Painter& p) { style::stroke_arc(p, 60, 40, 20, 0, 0, 4, kRed); }},
      {"arc NaN", [&](Painter& p) { style::stroke_arc(p, 60, 40, 20, 0, kNaN, 4, kRed); }},
      {"arc radius 0", [&](Painter& p) { style::stroke_arc(p, 60, 40, 0, 0, 2, 4, kRed); }},
      {"arc infinite", [&](Painter& p) { style::stroke_arc(p, 60, 40, 20, 0, kInf, 4, kRed); }},
      {"gradient one stop", [&](Painter& p) { style::fill_linear_gradient(p, {0, 0, 50, 50}, one_stop, 90); }},
      {"gradient empty rect", [&](Painter& p) { style::fill_linear_gradient(p, {0, 0, 50, -1}, two, 90); }},
      {"radial radius 0", [&](Painter& p) { style::fill_radial_gradient(p, 40, 40, 0, kRed, kWhite); }},
      {"image into empty rect", [&](Painter& p) { style::draw_image(p, Pixmap(2, 2), {0, 0, 0, 10}); }},
      {"empty image", [&](Painter& p) { style::draw_image(p, Pixmap(), {0, 0, 10, 10}); }},
      {"hole with empty outer", [&](Painter& p) { style::fill_with_hole(p, {0, 0, 0, 0}, {10, 10, 20, 20}, 4, kRed); }},
      {"hole equal to outer", [&](Painter& p) { style::fill_with_hole(p, {10, 10, 60, 40}, {10, 10, 60, 40}, 0, kRed); }},
      {"clip of empty rect", [&](Painter& p) {
         style::with_clip(p, {0, 0, 0, 0}, 0, [&] { style::fill_round_rect(p, {0, 0, 120, 80}, 0, kRed); });
       }},
  };
  for (const auto& [name, op] : ops) {
    Painter p = make();
    style::fill_round_rect(p, {30, 20, 40, 30}, 0, 0xFF808080);  // something to keep
    const Pixmap before = p.top_layer();
    op(p);
    EXPECT_EQ(differing(before, p.top_layer()), 0u) << name;
    EXPECT_EQ(p.layer_count(), 1u) << name;
    EXPECT_EQ(p.clip_count(), 1u) << name;
  }
}

TEST(PanelPainter, HugeAndOddValuesAreClamped) {
  Painter p = make();
  style::fill_round_rect(p, {-1e300, -1e300, 1e301, 1e301}, 0, kRed);  // covers everything
  EXPECT_EQ(pixel(p, 0, 0), kRed);
  EXPECT_EQ(pixel(p, 119, 79), kRed);

  Painter nan_radius = make();
  style::fill_round_rect(nan_radius, {10, 10, 20, 20}, kNaN, kRed);  // a NaN radius is 0: sharp corners
  EXPECT_EQ(pixel(nan_radius, 10, 10), kRed);
  Painter negative_radius = make();
  style::fill_round_rect(negative_radius, {10, 10, 20, 20}, -8, kRed);
  EXPECT_EQ(pixel(negative_radius, 10, 10), kRed);

  Painter ring = make();
  style::stroke_arc(ring, 60, 40, 30, 0, 1e9, 4, kRed);  // many turns: one ring
  EXPECT_EQ(colour_a(pixel(ring, 90, 40)), 255);
  EXPECT_EQ(colour_a(pixel(ring, 30, 40)), 255);
}

TEST(PanelPainter, StrokeLiesInsideTheRect) {
  for (double radius : {0.0, 8.0}) {
    Painter p = make(130, 70);
    style::stroke_round_rect(p, {10, 10, 100, 40}, radius, 2, kWhite);
    for (std::uint32_t y = 0; y < 70; ++y) {
      for (std::uint32_t x = 0; x < 130; ++x) {
        if (x >= 10 && x < 110 && y >= 10 && y < 50) continue;
        ASSERT_EQ(pixel(p, x, y), 0u) << x << "," << y << " radius " << radius;
      }
    }
    // The band is the two outermost pixels on every side; inside stays clear.
    EXPECT_EQ(pixel(p, 10, 30), kWhite);
    EXPECT_EQ(pixel(p, 11, 30), kWhite);
    EXPECT_EQ(pixel(p, 12, 30), 0u);
    EXPECT_EQ(pixel(p, 60, 10), kWhite);
    EXPECT_EQ(pixel(p, 60, 49), kWhite);
    EXPECT_EQ(pixel(p, 109, 30), kWhite);
    EXPECT_EQ(pixel(p, 60, 30), 0u);
    if (radius == 0) EXPECT_EQ(pixel(p, 10, 10), kWhite);  // miter corner
    else EXPECT_EQ(colour_a(pixel(p, 10, 10)), 0);
    draw_test::save_picture(p.top_layer(), radius == 0 ? "stroke-sharp" : "stroke-round");
  }
}

TEST(PanelPainter, HoleIsLeftUntouched) {
  Painter p = make();
  style::fill_round_rect(p, {0, 0, 120, 80}, 0, kWhite);
  style::fill_with_hole(p, {0, 0, 120, 80}, {30, 20, 60, 40}, 10, palette::kBlack & 0x59000000);
  EXPECT_EQ(pixel(p, 60, 40), kWhite);
  EXPECT_EQ(pixel(p, 31, 40), kWhite);   // the hole's straight edge
  EXPECT_EQ(pixel(p, 5, 5), 0xFFA6A6A6u);  // white under black at 0x59: 255 × 166 / 255
  EXPECT_EQ(pixel(p, 29, 40), 0xFFA6A6A6u);
  EXPECT_EQ(pixel(p, 30, 20), 0xFFA6A6A6u);  // the hole's rounded corner is dimmed
  // A hole reaching past the outer rect paints where only it covers.
  Painter beyond = make();
  style::fill_with_hole(beyond, {0, 0, 60, 80}, {40, 20, 60, 40}, 0, kRed);
  EXPECT_EQ(pixel(beyond, 10, 10), kRed);
  EXPECT_EQ(pixel(beyond, 50, 40), 0u);
  EXPECT_EQ(pixel(beyond, 80, 40), kRed);
}

// A point on the arc's circle at an angle (y down: angles turn clockwise).
std::pair<std::uint32_t, std::uint32_t> on_circle(double angle) {
  return {std::uint32_t(50 + 30 * std::cos(angle)), std::uint32_t(50 + 30 * std::sin(angle))};
}

TEST(PanelPainter, ArcRunsClockwiseFromItsStart) {
  struct Case {
    const char* name;
    double start, end;
    std::vector<double> painted, clear;
  } cases[] = {
      {"full ring", 0, 2 * kPi, {0, kPi / 2, kPi, -kPi / 2, kPi / 4}, {}},
      {"three quarters to 12 o'clock", 0, -kPi / 2, {0, kPi / 2, kPi, -kPi / 2, 3 * kPi / 4}, {-kPi / 4}},
      {"progress from 12 o'clock", -kPi / 2, -kPi / 2 + 2 * kPi * 0.25, {-kPi / 4, -kPi / 2, 0}, {kPi / 2, kPi}},
      {"backward sweep is the remainder", kPi / 2, 0, {kPi, -kPi / 2, -kPi / 4}, {kPi / 4}},
  };
  for (const Case& c : cases) {
    Painter p = make(100, 100);
    style::stroke_arc(p, 50, 50, 30, c.start, c.end, 6, kWhite);
    for (double a : c.painted) {
      const auto [x, y] = on_circle(a);
      EXPECT_EQ(colour_a(pixel(p, x, y)), 255) << c.name << " at " << a;
    }
    for (double a : c.clear) {
      const auto [x, y] = on_circle(a);
      EXPECT_EQ(colour_a(pixel(p, x, y)), 0) << c.name << " at " << a;
    }
    EXPECT_EQ(pixel(p, 50, 50), 0u) << c.name;
  }
  // Round caps reach half the width past the end.
  Painter cap = make(100, 100);
  style::stroke_arc(cap, 50, 50, 30, 0, kPi / 2, 8, kWhite);
  EXPECT_EQ(colour_a(pixel(cap, 80, 47)), 255);  // 3 px before the start, inside the cap
  EXPECT_EQ(colour_a(pixel(cap, 80, 44)), 0);
}

TEST(PanelPainter, GradientEndsTakeTheEndStops) {
  const ColourStop stops[] = {{0, 0xFF000000}, {1, 0xFFFFFFFF}};
  Painter v = make(50, 100);
  style::fill_linear_gradient(v, {0, 0, 50, 100}, stops, 90);
  EXPECT_LE(colour_r(pixel(v, 25, 0)), 2);
  EXPECT_GE(colour_r(pixel(v, 25, 99)), 253);
  for (std::uint32_t y = 1; y < 100; ++y) ASSERT_GE(colour_r(pixel(v, 25, y)), colour_r(pixel(v, 25, y - 1)));
  EXPECT_EQ(pixel(v, 0, 50), pixel(v, 49, 50));  // constant along a row

  Painter h = make(100, 50);
  style::fill_linear_gradient(h, {0, 0, 100, 50}, stops, 0);
  EXPECT_LE(colour_r(pixel(h, 0, 25)), 2);
  EXPECT_GE(colour_r(pixel(h, 99, 25)), 253);

  // Stops given out of order and outside 0..1 are sorted and clamped.
  const ColourStop odd[] = {{7, 0xFFFFFFFF}, {kNaN, 0xFF000000}};
  Painter o = make(50, 100);
  style::fill_linear_gradient(o, {0, 0, 50, 100}, odd, 90);
  EXPECT_EQ(differing(o.top_layer(), v.top_layer()), 0u);

  Painter r = make(100, 100);
  style::fill_radial_gradient(r, 50, 50, 40, kWhite, 0xFF000000);
  EXPECT_GE(colour_r(pixel(r, 50, 50)), 250);
  EXPECT_LE(colour_r(pixel(r, 50, 11)), 12);
  EXPECT_EQ(pixel(r, 5, 5), 0u);  // outside the disc
}

TEST(PanelPainter, ShadedFillIsLighterAtTheTop) {
  Painter p = make(60, 60);
  style::fill_round_rect_shaded(p, {0, 0, 60, 60}, 10, palette::kAccent);
  const Colour top = pixel(p, 30, 0), bottom = pixel(p, 30, 59);
  EXPECT_GT(colour_g(top), colour_g(bottom));
  EXPECT_NEAR(colour_g(top), colour_g(style_common::lighten(palette::kAccent)), 2);
  EXPECT_NEAR(colour_g(bottom), colour_g(palette::kAccent), 2);
  EXPECT_EQ(colour_a(pixel(p, 0, 0)), 0);  // rounded by its clip
}

TEST(PanelPainter, NestedClipsIntersect) {
  Painter p = make();
  bool ran_inner = false;
  style::with_clip(p, {0, 0, 60, 80}, 0, [&] {
    EXPECT_EQ(p.clip_count(), 2u);
    style::with_clip(p, {40, 0, 80, 80}, 0, [&] {
      ran_inner = true;
      style::fill_round_rect(p, {0, 0, 120, 80}, 0, kRed);
    });
  });
  EXPECT_TRUE(ran_inner);
  EXPECT_EQ(p.clip_count(), 1u);
  EXPECT_EQ(pixel(p, 50, 40), kRed);
  EXPECT_EQ(pixel(p, 30, 40), 0u);
  EXPECT_EQ(pixel(p, 70, 40), 0u);
  // Popping the bottom entry changes nothing.
  style::pop_clip(p);
  EXPECT_EQ(p.clip_count(), 1u);
  // A rounded clip softens the corner of a sharp fill.
  Painter round = make();
  style::with_clip(round, {0, 0, 40, 40}, 20, [&] { style::fill_round_rect(round, {0, 0, 40, 40}, 0, kRed); });
  EXPECT_EQ(colour_a(pixel(round, 1, 1)), 0);
  EXPECT_EQ(pixel(round, 20, 20), kRed);
}

TEST(PanelPainter, ShadowsFollowWhatWasDrawn) {
  const auto square = [](Painter& p) { return [&p] { style::fill_round_rect(p, {20, 20, 20, 20}, 0, kWhite); }; };
  {  // nothing drawn: nothing changes
    Painter p = make();
    style::with_shadow(p, 10, 30, 0x80000000, [] {});
    EXPECT_TRUE(all_clear(p.top_layer()));
    EXPECT_EQ(p.layer_count(), 1u);
  }
  {  // a transparent shadow: the content alone
    Painter p = make(), plain = make();
    style::with_shadow(p, 10, 30, 0x00000000, square(p));
    square(plain)();
    EXPECT_EQ(differing(p.top_layer(), plain.top_layer()), 0u);
  }
  // A blur below half a pixel gives a hard, offset copy in the shadow colour.
  struct Hard {
    Colour shadow, expect;
  } hard[] = {{0x80000000, 0x80000000}, {0x8C000000, 0x8C000000}, {0x80404040, 0x80404040}, {0xFF0000FF, 0xFF0000FF}};
  for (const Hard& h : hard) {
    Painter p = make();
    style::with_shadow(p, 5, 0, h.shadow, square(p));
    EXPECT_EQ(pixel(p, 30, 30), kWhite);            // content over its shadow
    EXPECT_EQ(pixel(p, 30, 42), h.expect) << std::hex << h.shadow;  // below the content
    EXPECT_EQ(pixel(p, 30, 45), 0u);
    EXPECT_EQ(pixel(p, 42, 30), 0u);                  // never sideways
    EXPECT_EQ(pixel(p, 30, 17), 0u);
  }
  {  // a soft shadow fades and stays under the shape
    Painter p = make();
    style::with_shadow(p, 4, 6, 0x80000000, square(p));
    const Colour below = pixel(p, 30, 42), far = pixel(p, 30, 70);
    EXPECT_GT(colour_a(below), 0);
    EXPECT_LT(colour_a(below), 0x80);
    EXPECT_EQ(far, 0u);
    EXPECT_GT(colour_a(pixel(p, 17, 30)), 0);  // the blur spreads sideways, the offset does not
    draw_test::save_picture(p.top_layer(), "shadow-soft");
  }
  {  // shapes touching the edges: the shadow is cut there
    Painter p = make();
    style::with_shadow(p, 10, 12, 0x80000000, [&] {
      style::fill_round_rect(p, {0, 0, 30, 30}, 0, kWhite);
      style::fill_round_rect(p, {90, 50, 30, 30}, 0, kWhite);
    });
    EXPECT_EQ(pixel(p, 0, 0), kWhite);
    EXPECT_EQ(pixel(p, 119, 79), kWhite);
    EXPECT_GT(colour_a(pixel(p, 10, 35)), 0);
    EXPECT_EQ(p.layer_count(), 1u);
    draw_test::save_picture(p.top_layer(), "shadow-edges");
  }
  {  // the shadow obeys the clip in force
    Painter p = make();
    style::with_clip(p, {0, 0, 120, 41}, 0, [&] { style::with_shadow(p, 5, 0, 0x80000000, square(p)); });
    EXPECT_EQ(pixel(p, 30, 42), 0u);
    EXPECT_EQ(pixel(p, 30, 40), 0x80000000u);
  }
}

// The blur's box radius from sigma, seen on a one-pixel-wide column of 255:
// each horizontal pass divides by 2r + 1 (a column of one pixel has no
// neighbours), each vertical pass keeps a uniform column's middle.
TEST(PanelPainter, BlurRadiusFollowsSigma) {
  struct Case {
    double sigma;
    std::uint8_t middle;
  } cases[] = {
      {kNaN, 255}, {-1, 255}, {0.4, 255}, {1.0, 255},  // n = 2: radius 0, no blur
      {2.0, 9},                                        // n = 4, radius 1: 255 / 3 / 3 / 3
      {3.0, 2},                                        // n = 6, radius 2: 255 / 5 / 5 / 5
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> mask(200, 255);
    style::blur_alpha(mask, 1, 200, c.sigma);
    EXPECT_EQ(mask[100], c.middle) << c.sigma;
  }
  // A wide mask: the middle of a uniform area is kept, its edge fades.
  std::vector<std::uint8_t> block(100 * 100, 255);
  style::blur_alpha(block, 100, 100, 9);
  EXPECT_EQ(block[50 * 100 + 50], 255);
  EXPECT_LT(block[50 * 100 + 0], 200);
  style::blur_alpha(block, 0, 100, 9);  // no width: nothing happens, no fault
}

TEST(PanelPainter, ImagesScaleIntoTheirRect) {
  Pixmap img(2, 2);
  const Colour quads[4] = {kRed, 0xFF00FF00, 0xFFFF0000, kWhite};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) img.pixels[std::size_t(i) * 4 + c] = std::uint8_t(quads[i] >> (8 * c));
  }
  Painter p = make(60, 60);
  style::draw_image(p, img, {10, 10, 40, 40});
  EXPECT_EQ(pixel(p, 12, 12), kRed);
  EXPECT_EQ(pixel(p, 47, 12), 0xFF00FF00u);
  EXPECT_EQ(pixel(p, 12, 47), 0xFFFF0000u);
  EXPECT_EQ(pixel(p, 47, 47), kWhite);
  EXPECT_EQ(pixel(p, 9, 30), 0u);
  EXPECT_EQ(pixel(p, 50, 30), 0u);
}

TEST(PanelPainter, MarkAndPlayTriangle) {
  Painter p = make(500, 150);
  style::draw_mark(p, 0, 0, 146, palette::kText, palette::kAccent);
  EXPECT_EQ(pixel(p, 73, 73), palette::kText);
  EXPECT_EQ(pixel(p, 245, 73), palette::kText);
  EXPECT_EQ(pixel(p, 400, 73), palette::kAccent);
  EXPECT_EQ(pixel(p, 159, 73), 0u);  // between the dots
  for (std::uint32_t y = 0; y < 150; ++y) ASSERT_EQ(pixel(p, 488, y), 0u);  // the mark ends at 487
  EXPECT_EQ(pixel(p, 400, 147), 0u);
  draw_test::save_picture(p.top_layer(), "mark");

  // Cut out of a disc: the triangle erases.
  Painter disc = make(100, 100);
  style::fill_circle(disc, 50, 50, 40, kWhite);
  style::draw_play_triangle(disc, 50, 50, 60, kRed, true);
  EXPECT_EQ(pixel(disc, 52, 50), 0u);
  EXPECT_EQ(pixel(disc, 50, 15), kWhite);
  Painter drawn = make(100, 100);
  style::draw_play_triangle(drawn, 50, 50, 60, kRed, false);
  EXPECT_EQ(pixel(drawn, 52, 50), kRed);
  draw_test::save_picture(disc.top_layer(), "play-cut-out");
  // A rounded-rect fill paints over even when handed an erasing paint.
  Paint erasing;
  erasing.colour = kRed;
  erasing.clear = true;
  style::fill_round_rect_paint(disc, {0, 0, 10, 10}, 0, erasing);
  EXPECT_EQ(pixel(disc, 5, 5), kRed);
}

TEST(PanelPainter, LayersCompositeOnFinish) {
  Painter p = make(20, 20);
  style::fill_round_rect(p, {0, 0, 20, 20}, 0, 0xFF0000FF);
  p.push_layer();
  style::fill_round_rect(p, {0, 0, 10, 20}, 0, 0x80000000);
  EXPECT_EQ(p.layer_count(), 2u);
  const Pixmap out = std::move(p).finish();
  EXPECT_EQ(pixel(out, 5, 5), 0xFF00007Fu);  // red under black at 128: 255 × 127 / 255
  EXPECT_EQ(pixel(out, 15, 5), 0xFF0000FFu);
}

// A panel-like picture of every primitive together, to look at.
TEST(PanelPainter, PanelPicture) {
  Painter p = make(360, 240, 1);
  style::with_shadow(p, 10, 30, 0x80000000, [&] {
    style::fill_round_rect(p, {30, 20, 300, 190}, 14, palette::kPanel);
    style::stroke_round_rect(p, {30, 20, 300, 190}, 14, 1, palette::kOutline);
  });
  style::with_clip(p, {30, 20, 300, 190}, 14, [&] { style::stroke_line(p, 44, 20.5, 316, 20.5, 1, palette::kHighlight); });
  style::fill_round_rect_outlined(p, {46, 36, 130, 70}, 10, palette::kCard, palette::kHairline);
  style::fill_round_rect_shaded(p, {190, 36, 120, 32}, 8, palette::kAccent);
  style::stroke_arc(p, 90, 150, 30, 0, 2 * kPi, 6, palette::kTrack);
  style::stroke_arc(p, 90, 150, 30, -kPi / 2, -kPi / 2 + 2 * kPi * 0.7, 6, palette::kAccentLight);
  const ColourStop stops[] = {{0, palette::kGreen}, {0.5, palette::kYellow}, {1, palette::kRed}};
  style::with_clip(p, {150, 130, 160, 12}, 6, [&] { style::fill_linear_gradient(p, {150, 130, 160, 12}, stops, 0); });
  style::fill_radial_gradient(p, 230, 175, 22, 0x80FFFFFF & 0x80808080, 0);
  style::draw_mark(p, 190, 80, 24, palette::kText, palette::kAccent);
  style::fill_circle(p, 290, 175, 18, palette::kWhite);
  style::draw_play_triangle(p, 290, 175, 24, 0, true);
  style::fill_with_hole(p, {0, 0, 360, 240}, {40, 110, 100, 80}, 12, 0x59000000);
  draw_test::save_picture(std::move(p).finish(), "panel");
}

}  // namespace
}  // namespace palvoro
