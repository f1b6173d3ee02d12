#include "app/src/capture/panel_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace palvoro::panel_placement {
namespace {

const Rect kWork{0, 40, 1440, 860};  // a bottom panel of 40 points

TEST(ClearOf, KeepsTheOriginWhenNothingIsInTheWayOrOnAnotherWorkArea) {
  const std::vector<Rect> all{kWork, {1440, 0, 1920, 1080}};
  EXPECT_EQ(clear_of(526, 68, 388, 48, std::nullopt, kWork, all), (Point{526, 68}));
  // Far from the avoided rect, inside the work area.
  EXPECT_EQ(clear_of(526, 68, 388, 48, Rect{100, 600, 200, 200}, kWork, all), (Point{526, 68}));
  // Outside this work area but inside the second display's: stays.
  EXPECT_EQ(clear_of(2000, 500, 388, 48, Rect{100, 600, 200, 200}, kWork, all), (Point{2000, 500}));
}

TEST(ClearOf, TriesBelowThenAboveThenTheSidesThenEachDisplay) {
  const std::vector<Rect> all{kWork};
  struct Case {
    const char* what;
    Point origin;
    Rect avoid;
    Point want;
  };
  const Case cases[] = {
      // Room below the area: centred under it, 16 points away.
      {"below", {526, 400}, {400, 300, 600, 400}, {506, 300 - 16 - 48}},
      // The area covers the bottom centre: no room below, so 16 points above.
      {"above", {526, 68}, {200, 40, 1000, 600}, {506, 40 + 600 + 16}},
      // Full height: beside it, left first, top aligned (clamped to the margin).
      {"left", {526, 68}, {500, 40, 900, 860}, {500 - 16 - 388, 56}},
      // Full height on the left: right of it.
      {"right", {526, 68}, {0, 40, 900, 860}, {916, 56}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clear_of(c.origin.x, c.origin.y, 388, 48, c.avoid, kWork, all), c.want) << c.what;
  }
}

TEST(ClearOf, FallsBackToAnotherDisplayThenGivesUp) {
  const Rect second{1440, 0, 1920, 1080};
  const std::vector<Rect> all{kWork, second};
  // Covers the whole first work area: only the second display is free.
  EXPECT_EQ(clear_of(526, 68, 388, 48, Rect{0, 0, 1440, 900}, kWork, all), (Point{1440 + 766, 28}));
  // Covers everything: the origin stays.
  EXPECT_EQ(clear_of(526, 68, 388, 48, Rect{0, 0, 4000, 4000}, kWork, all), (Point{526, 68}));
}

TEST(ClearOf, AWorkAreaSmallerThanThePanelSkipsTheSideCandidates) {
  const Rect tiny{0, 0, 300, 40};
  const std::vector<Rect> all{tiny};
  EXPECT_EQ(clear_of(0, 0, 388, 48, Rect{0, 0, 10, 10}, tiny, all), (Point{0, 0}));
}

TEST(SnapInto, SnapsToMarginsAndCentreWithinTheSnapDistance) {
  const Rect area{0, 40, 1440, 860};
  struct Case {
    const char* what;
    double x, y;
    Point want;
  };
  const Case cases[] = {
      {"30 from the left snaps to the margin", 30, 400, {16, 400}},
      // The snap distance (48) reaches 60 - 16 = 44 points: this snaps too.
      {"60 from the left still snaps", 60, 400, {16, 400}},
      {"70 from the left stays", 70, 400, {70, 400}},
      {"near the horizontal centre", 500, 400, {526, 400}},
      {"near the right margin", 1000, 400, {1440 - 388 - 16, 400}},
      {"off the left edge is clamped", -300, 400, {16, 400}},
      {"near the bottom", 300, 70, {300, 56}},
      {"near the top", 300, 850, {300, 40 + 860 - 48 - 16}},
      {"fractions are rounded", 300.4, 400.6, {300, 401}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snap_into(Rect{c.x, c.y, 388, 48}, area, 48, 16), c.want) << c.what;
  }
}

TEST(SnapInto, BubbleMarginAndDegenerateInput) {
  const Rect area{0, 0, 1000, 800};
  // The bubble's margin is 8: dropped 40 from the edge it lands 8 from it;
  // 60 from it (52 from the margin) it stays.
  EXPECT_EQ(snap_into(Rect{40, 300, 192, 192}, area, 48, 8), (Point{8, 300}));
  EXPECT_EQ(snap_into(Rect{60, 300, 192, 192}, area, 48, 8), (Point{60, 300}));
  // A panel wider than the area stays at the left margin.
  EXPECT_EQ(snap_into(Rect{500, 300, 1200, 192}, area, 48, 8).x, 8);
  // A NaN frame lands on the margins rather than NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Point p = snap_into(Rect{nan, nan, 192, 192}, area, 48, 8);
  EXPECT_EQ(p, (Point{8, 8}));
}

}  // namespace
}  // namespace palvoro::panel_placement
