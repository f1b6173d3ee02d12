#include "compositor/src/scene/zoom.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvoro {
namespace {

ZoomSegment segment(double start, double end, double scale = 2) {
  ZoomSegment s;
  s.start = start;
  s.end = end;
  s.level = scale;
  return s;
}

TEST(ZoomState, OverlapEarlyStartAndInstantReturn) {
  ZoomSegment first = segment(1, 5, 2);
  first.fixed = true;
  first.target = {0.2, 0.3};
  ZoomSegment second = segment(3, 8, 3);
  ZoomSegment later = segment(10, 11, 0.8);
  ZoomSegment instant = segment(11.5, 12, 2.5);
  instant.instant = true;
  ZoomSegment slide = segment(20, 21);
  slide.on_slide = true;
  const std::vector<ZoomSegment> segs{first, second, later, instant, slide};

  struct Case {
    double t;
    bool early;
    std::optional<zoom::ZoomState> want;
  };
  const Case cases[] = {
      {4.0, false, zoom::ZoomState{2, {0.2, 0.3}, false}},  // the first listed wins in the overlap
      {6.0, false, zoom::ZoomState{3, {0.5, 0.5}, false}},
      {9.7, true, zoom::ZoomState{1, {0.5, 0.5}, false}},  // 0.8 reported as 1, early start
      {9.6, true, std::nullopt},
      {9.7, false, std::nullopt},
      {10.0, false, zoom::ZoomState{1, {0.5, 0.5}, false}},
      {12.03, false, zoom::ZoomState{1, {0.5, 0.5}, true}},
      {12.05, false, std::nullopt},
      {11.3, true, std::nullopt},  // an instant zoom never starts early
      {19.8, true, std::nullopt},  // nor one on a slide
      {0.99, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t=" << c.t << " early=" << c.early);
    EXPECT_EQ(zoom::state_at(segs, c.early, c.t), c.want);
  }
}

TEST(ZoomState, FocusFollowsPathThenTargets) {
  ZoomSegment with_path = segment(0, 10);
  with_path.path = {{2, 0.1, 0.1}, {4, 0.2, 0.2}, {6, 0.3, 0.3}};
  with_path.clicks = {{0, 0.9, 0.9}};
  ZoomSegment with_targets = segment(0, 10);
  with_targets.clicks = {{3, 0.6, 0.7}, {5, 0.8, 0.1}};

  struct Case {
    const ZoomSegment* seg;
    double t;
    Vec2 focus;
  };
  const Case cases[] = {
      {&with_path, 1, {0.1, 0.1}},        // before all keys: the first
      {&with_path, 4, {0.2, 0.2}},        // a key at t counts
      {&with_path, 9, {0.3, 0.3}},
      {&with_targets, 1, {0.6, 0.7}},
      {&with_targets, 4.9, {0.6, 0.7}},
      {&with_targets, 5, {0.8, 0.1}},
  };
  for (const Case& c : cases) {
    const std::vector<ZoomSegment> one{*c.seg};
    auto got = zoom::state_at(one, false, c.t);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->focus, c.focus) << "t=" << c.t;
  }
}

TEST(ZoomRect, UnzoomedKeepsTheBaseExactly) {
  const zoom::Rect base{{500.25, 300.5}, {800.125, 450.75}};
  const zoom::Rect cover{{500, 300}, {900, 500}};
  EXPECT_EQ(zoom::screen_rect(base, cover, {0.3, 0.3}, 1.0, false, {10, 10}), base);
  EXPECT_EQ(zoom::screen_rect(base, cover, {0.3, 0.3}, 1.0000000000005, false, {10, 10}), base);
  EXPECT_EQ(zoom::screen_rect(base, cover, {0.3, 0.3}, 0.5, true, {10, 10}), base);
}

TEST(ZoomRect, FollowsTheAnchorWithoutUncoveringTheCover) {
  const zoom::Rect base{{500, 250}, {1000, 500}};
  const zoom::Rect cover{{500, 250}, {1000, 500}};
  // Focus at the centre, anchored at the centre: centred, twice the size.
  EXPECT_EQ(zoom::screen_rect(base, cover, {0.5, 0.5}, 2, false, {500, 250}),
            (zoom::Rect{{500, 250}, {2000, 1000}}));
  // A focus near the left edge would leave a gap: the zoomed screen stops at it.
  EXPECT_EQ(zoom::screen_rect(base, cover, {0.05, 0.5}, 2, false, {500, 250}),
            (zoom::Rect{{1000, 250}, {2000, 1000}}));
  // Focus at 0.25 lands on the anchor when that is possible.
  auto r = zoom::screen_rect(base, cover, {0.25, 0.5}, 2, false, {400, 250});
  EXPECT_DOUBLE_EQ(r.center.x - r.size.x / 2 + 0.25 * r.size.x, 400);
}

TEST(ZoomRect, NarrowerThanCoverIsCentredOnThatAxisOnly) {
  const zoom::Rect base{{500, 500}, {200, 400}};
  const zoom::Rect cover{{500, 500}, {1000, 500}};
  // 1.5 × 200 = 300 wide (narrower than 1000), 600 tall (taller than 500).
  auto r = zoom::screen_rect(base, cover, {0.9, 0.4}, 1.5, false, {100, 450});
  EXPECT_DOUBLE_EQ(r.center.x, 500);
  const double top = r.center.y - r.size.y / 2;
  EXPECT_DOUBLE_EQ(top, std::min(250.0, std::max(750.0 - 600.0, 450.0 - 0.4 * 600.0)));
  // With fill the factor grows until the cover is covered: 1000 / 200 = 5.
  auto filled = zoom::screen_rect(base, cover, {0.5, 0.5}, 1.5, true, {500, 500});
  EXPECT_DOUBLE_EQ(filled.size.x, 1000);
  EXPECT_DOUBLE_EQ(filled.size.y, 2000);
}

}  // namespace
}  // namespace palvoro
