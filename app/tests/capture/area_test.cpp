/*
 * Checks the geometry of choosing an area, without a window or display. The first half follows an
 * area from the drag that makes it, through resizing, moving and fitting to a ratio, to the
 * whole-pixel rectangle that is recorded and the place of the toolbar. The second half covers
 * areas kept in the settings, which may name a display that is gone or hold unusable numbers. Here
 * y grows downward, and 32 is the smallest side that resizing and recording accept.
 */
#include "app/src/capture/area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace palvoro::area {
namespace {

const Rect kBody{0, 0, 1920, 1080};

// Compares with a tolerance because ratios such as 16:9 don't come out exact in floating point.
void expect_rect(const Rect& got, const Rect& want, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.width, want.width, 1e-6) << what;
  EXPECT_NEAR(got.height, want.height, 1e-6) << what;
}

TEST(AreaSpan, FreeAndConstrainedDrags) {
  struct Case {
    const char* what;
    Point press, current;
    Aspect aspect;
    Rect want;
  };
  // With a ratio, the side that asks for more leads: a drag of 10 x 90 gives 90 * 16 / 9 = 160
  // wide. The press point stays a corner, so dragging to the upper left puts the top at 500 - 90 =
  // 410. At the edge the room decides: 120 points are left to the right, so the height is 120 * 9
  // / 16 = 67.5 although the drag went 300 down.
  const Case cases[] = {
      {"free, any direction", {500, 400}, {300, 600}, Aspect::free, {300, 400, 200, 200}},
      {"free, clamped at the body", {500, 400}, {2500, -50}, Aspect::free, {500, 0, 1420, 400}},
      // 16:9 grows to contain the dragged box.
      {"16:9 wider than tall", {100, 100}, {260, 110}, Aspect::wide, {100, 100, 160, 90}},
      {"16:9 taller than wide", {100, 100}, {110, 190}, Aspect::wide, {100, 100, 160, 90}},
      {"16:9 to the upper left", {500, 500}, {340, 490}, Aspect::wide, {340, 410, 160, 90}},
      // Near the right edge growing right: stops at the edge, keeping 16:9.
      {"16:9 stops at the edge", {1800, 100}, {1920, 400}, Aspect::wide, {1800, 100, 120, 67.5}},
  };
  for (const Case& c : cases) expect_rect(span(c.press, c.current, ratio_of(c.aspect), kBody), c.want, c.what);
}

TEST(AreaResize, EdgesHandlesAndFloors) {
  const Rect start{400, 300, 400, 300};
  // The left handle never moves the right edge nor goes under 32 wide.
  expect_rect(resize(start, Handle::left, 1000, 0, std::nullopt, kBody), {768, 300, 32, 300}, "left floor");
  expect_rect(resize(start, Handle::left, -1000, 0, std::nullopt, kBody), {0, 300, 800, 300}, "left to the edge");
  // The sides are limited separately: the width grows by 50 while the height, 300 - 400, stops at
  // the floor of 32.
  expect_rect(resize(start, Handle::bottom_right, 50, -400, std::nullopt, kBody), {400, 300, 450, 32}, "corner");
  expect_rect(resize(start, Handle::top, 0, -50, std::nullopt, kBody), {400, 250, 400, 350}, "top");
  // With 16:9: the right handle drives the height, anchored at the left edge,
  // centred vertically.
  expect_rect(resize(start, Handle::right, 240, 0, ratio_of(Aspect::wide), kBody), {400, 450 - 180, 640, 360},
              "right 16:9");
  // The top handle drives the width, kept centred horizontally.
  expect_rect(resize(start, Handle::top, 0, -60, ratio_of(Aspect::square), kBody), {420, 240, 360, 360},
              "top 1:1");
  // A corner follows the side that changed more, anchored at the opposite corner.
  expect_rect(resize(start, Handle::top_left, -400, -10, ratio_of(Aspect::square), kBody), {200, 0, 600, 600},
              "top-left 1:1 limited by the room above");
}

TEST(AreaHandles, ToleranceIsInclusiveAndCornersWin) {
  const Rect a{100, 100, 200, 100};
  struct Case {
    Point p;
    std::optional<Handle> want;
  };
  // The reach is 8 points on each axis: (92, 92) is just 8 off and counts, 91.5 is 8.5 off and
  // doesn't. The point (300, 100) lies on the top and right edges as well, and the corner is what
  // it gets.
  const Case cases[] = {
      {{92, 92}, Handle::top_left},        {{91.5, 100}, std::nullopt},     {{308, 208}, Handle::bottom_right},
      {{200, 95}, Handle::top},            {{305, 150}, Handle::right},     {{200, 200}, Handle::bottom},
      {{100, 150}, Handle::left},          {{300, 100}, Handle::top_right}, {{100, 200}, Handle::bottom_left},
      {{200, 150}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(handle_at(a, c.p), c.want) << c.p.x << "," << c.p.y;
}

TEST(AreaFitAspect, LargestInsideThenAtLeast160ThenInsideTheBody) {
  // 1:1 on 300 x 100: 100 x 100, then grown to 160 x 160 round the old centre.
  expect_rect(fit_aspect({100, 100, 300, 100}, 1.0, kBody), {170, 70, 160, 160}, "1:1 small");
  // Near the top-left corner it is pushed back inside.
  expect_rect(fit_aspect({0, 0, 300, 100}, 1.0, kBody), {70, 0, 160, 160}, "kept inside");
  expect_rect(fit_aspect({0, 0, 1920, 1080}, 9.0 / 16.0, kBody), {960 - 303.75, 0, 607.5, 1080}, "9:16");
  // A body smaller than 160 scales it down to fit.
  expect_rect(fit_aspect({0, 0, 100, 100}, 1.0, Rect{0, 0, 120, 90}), {5, 0, 90, 90}, "small body");
}

TEST(AreaMove, StaysInsideTheBody) {
  expect_rect(move_within({1800, 100, 100, 50}, 10, 0, 1920, 1080), {1810, 100, 100, 50});
  expect_rect(move_within({1815, 100, 100, 50}, 10, 0, 1920, 1080), {1820, 100, 100, 50});
  // An area wider than the body is cut to it; otherwise no position could keep it inside.
  expect_rect(move_within({5, 5, 3000, 50}, -10, -10, 1920, 1080), {0, 0, 1920, 50});
}

TEST(AreaRecordedRect, RoundsEdgesNotTheSize) {
  auto r = recorded_rect({10.4, 20.6, 100.3, 50}, {1920, 0});
  ASSERT_TRUE(r);
  // The edges 1930.4 and 2030.7 become 1930 and 2031, so the width is 101, where rounding 100.3 by
  // itself would give 100.
  EXPECT_EQ(*r, (Rect{1930, 21, 101, 50}));
  // Rounding may not bring it under 32.
  r = recorded_rect({0.5, 0, 32, 32}, {0, 0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 32);
  // The floor is tested before rounding, which would have made 31.9 a 32.
  EXPECT_FALSE(recorded_rect({0, 0, 31.9, 100}, {0, 0}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The size is fine here, so a check of the size alone would let the bad position through.
  EXPECT_FALSE(recorded_rect({nan, 0, 100, 100}, {0, 0}));
}

TEST(AreaToolbar, BelowAboveInsideAndANarrowDisplay) {
  struct Case {
    const char* what;
    Rect area;
    double w, h;
    Point want;
  };
  // The numbers fit a toolbar 506 wide, centred on the area and 12 below it: 700 - 253 = 447 and
  // 500 + 12 = 512. The area ending at 1010 leaves 70 under it, so the toolbar goes 96 above the
  // top; with the top at 50 there is no room for that either, and it sits 60 above the bottom
  // edge, inside. The margins of 12 hold until the display is too narrow for both, then (400 -
  // 506) / 2 = -53.
  const Case cases[] = {
      {"below", {500, 200, 400, 300}, 1920, 1080, {447, 512}},
      // The bottom within 72 of the display's bottom, top more than 100 down.
      {"above", {500, 700, 400, 310}, 1920, 1080, {447, 604}},
      {"inside", {500, 50, 400, 1000}, 1920, 1080, {447, 990}},
      {"left margin", {0, 200, 100, 100}, 1920, 1080, {12, 312}},
      {"right margin", {1800, 200, 100, 100}, 1920, 1080, {1920 - 518, 312}},
      // Narrower than 530: centred rather than clamped with crossed bounds.
      {"narrow display", {0, 100, 100, 100}, 400, 800, {-53, 212}},
  };
  for (const Case& c : cases) EXPECT_EQ(toolbar_origin(c.area, c.w, c.h), c.want) << c.what;
}

}  // namespace
}  // namespace palvoro::area

namespace palvoro::saved_areas {
namespace {

const std::vector<DisplayBox> kDisplays{{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 1280, 800}}};

TEST(SavedAreas, ApplyingPresetsOnTheirOwnAndOtherDisplays) {
  using P = settings::AreaPreset;
  struct Case {
    const char* what;
    P preset;
    DisplayBox display;
    std::optional<Rect> want;
  };
  // A preset whose display is missing keeps only its size: 1920 + (1280 - 640) / 2 = 2240. The
  // last case starts at 1900 on a display that ends at 1920, so 20 points remain after clipping
  // and nothing is applied.
  const Case cases[] = {
      {"own display, as stored", P{"a", {100, 100, 640, 360}, 1u}, kDisplays[0], Rect{100, 100, 640, 360}},
      {"no display: as stored", P{"a", {2000, 100, 640, 360}, std::nullopt}, kDisplays[1], Rect{2000, 100, 640, 360}},
      // Saved on a display that is gone: its size centred on this one.
      {"unplugged display", P{"a", {5000, 100, 640, 360}, 9u}, kDisplays[1], Rect{2240, 220, 640, 360}},
      {"larger than the display is clipped", P{"a", {0, 0, 3000, 2000}, 9u}, kDisplays[1],
       Rect{1920, 0, 1280, 800}},
      {"under 32 after clipping", P{"a", {1900, 100, 640, 360}, 1u}, kDisplays[0], std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_preset(c.preset, c.display), c.want) << c.what;
}

TEST(SavedAreas, RestoringTheLastAreaAndBadValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    settings::SavedArea last;
    std::optional<settings::SavedArea> want;
  };
  // Unlike a preset, the last area is not moved to another display when its own is gone. It is
  // clipped to its display, 1920 - 1800 = 120 by 1080 - 900 = 180, which also makes an infinite
  // width usable, while a NaN is refused.
  const Case cases[] = {
      {"on its display", {{100, 100, 400, 300}, 1}, settings::SavedArea{{100, 100, 400, 300}, 1}},
      {"mostly off its display", {{1800, 900, 400, 300}, 1}, settings::SavedArea{{1800, 900, 120, 180}, 1}},
      {"display unplugged", {{100, 100, 400, 300}, 7}, std::nullopt},
      {"off every display", {{-5000, 100, 400, 300}, 1}, std::nullopt},
      {"NaN", {{nan, 100, 400, 300}, 1}, std::nullopt},
      {"infinite size", {{0, 0, inf, 300}, 1}, settings::SavedArea{{0, 0, 1920, 300}, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(restore_last(c.last, kDisplays), c.want) << c.what;
}

TEST(SavedAreas, MenuTextAndExactMatching) {
  const settings::AreaPreset p{"Demo & slides", {10, 20, 1279.6, 719.5}, 2u};
  // The label rounds the size, but matching below uses the stored fractions with no tolerance, so
  // 1279.7 is another area although it would read 1280 too.
  EXPECT_EQ(preset_label(p), "Demo & slides   1280 \u00d7 720");
  EXPECT_TRUE(preset_matches(p, {10, 20, 1279.6, 719.5}, 2));
  EXPECT_FALSE(preset_matches(p, {10, 20, 1279.6, 719.5}, 1));
  EXPECT_FALSE(preset_matches(p, {10, 20, 1279.7, 719.5}, 2));
  const settings::AreaPreset any{"x", {10, 20, 30, 40}, std::nullopt};
  // A preset without a display matches on whichever display the area lies.
  EXPECT_TRUE(preset_matches(any, {10, 20, 30, 40}, 5));
  const std::vector<settings::AreaPreset> presets{p, any};
  EXPECT_TRUE(is_saved({10, 20, 1279.6, 719.5}, presets));  // whatever the display
  EXPECT_FALSE(is_saved({10, 20, 30, 41}, presets));
}

}  // namespace
}  // namespace palvoro::saved_areas
