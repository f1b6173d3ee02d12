#include "project/src/launch/cuts.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

Segment seg(SegmentKind kind, double a, double b, double value) {
  Segment s;
  s.kind = kind;
  s.outer_start_ms = s.inner_start_ms = a;
  s.outer_end_ms = s.inner_end_ms = b;
  s.value = value;
  return s;
}

// Highlights made of segments laid end to end from 0.
Highlights tiled(std::vector<std::pair<SegmentKind, std::pair<double, double>>> parts) {
  Highlights h;
  double t = 0, sum = 0, len = 0;
  for (const auto& [kind, lv] : parts) {
    h.segments.push_back(seg(kind, t, t + lv.first, lv.second));
    if (kind != SegmentKind::Idle) {
      sum += lv.first * lv.second;
      len += lv.first;
    }
    t += lv.first;
  }
  h.total_ms = t;
  h.baseline = len > 0 ? sum / len : 0;
  h.bins.resize(static_cast<std::size_t>(t / 100));
  return h;
}

constexpr auto A = SegmentKind::Activity;
constexpr auto S = SegmentKind::Speech;
constexpr auto I = SegmentKind::Idle;

TEST(ShortCut, AllIdleEmptyAndFittingEdits) {
  Highlights idle = tiled({{I, {50000, 0}}, {I, {40000, 0}}});
  EXPECT_EQ(cuts::short_cut(idle), (Cut{{{0, 60000}}, 0}));
  Highlights none;
  none.total_ms = 90000;
  EXPECT_EQ(cuts::short_cut(none), (Cut{{{0, 60000}}, 0}));
  EXPECT_FALSE(cuts::short_cut(Highlights{}));

  // Weak content that fits is kept whole, idle ends left out.
  Highlights fits = tiled({{I, {10000, 0}}, {A, {30000, 0.1}}, {A, {30000, 0.1}}, {I, {10000, 0}}});
  auto cut = cuts::short_cut(fits);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->spans, (std::vector<CutSpan>{{10000, 70000}}));
}

TEST(ShortCut, SpeechLeadInStopsAtTheSegmentStart) {
  Segment s = seg(S, 1000, 9000, 1);
  s.inner_start_ms = 1100;
  s.inner_end_ms = 7000;
  EXPECT_EQ(cuts::segment_start(s), 1000);
  EXPECT_EQ(cuts::segment_end(s), 7450);
  s.inner_start_ms = 2000;
  EXPECT_EQ(cuts::segment_start(s), 1750);
}

TEST(ShortCut, GapsOfAtMost2500MsAreBridged) {
  for (double gap : {2500.0, 2501.0}) {
    Highlights h = tiled({{A, {20000, 2}}, {I, {gap, 0}}, {A, {20000, 2}}, {I, {20000, -0.6}}, {A, {20000, 0.1}}});
    auto cut = cuts::short_cut(h);
    ASSERT_TRUE(cut);
    if (gap <= 2500) {
      EXPECT_EQ(cut->spans, (std::vector<CutSpan>{{0, 40000 + gap}})) << gap;
    } else {
      EXPECT_EQ(cut->spans, (std::vector<CutSpan>{{0, 20000}, {20000 + gap, 40000 + gap}})) << gap;
    }
    EXPECT_LE(cut->length_ms(), 60000);
  }
}

TEST(ShortCut, NoneWhenNoStretchFits) {
  // Every stretch is longer than the 25 s a run may take: nothing is kept.
  Highlights h = tiled({{A, {30000, 1}}, {A, {30000, 2}}, {A, {30000, 1}}});
  EXPECT_FALSE(cuts::short_cut(h));
}

TEST(ShortCut, StrongStretchesStayApartOverLongIdleGaps) {
  // Three strong stretches with 5 s of idle between them (too long to bridge)
  // and a weaker fourth.
  Highlights h = tiled({{A, {20000, 3}}, {I, {5000, 0}}, {A, {20000, 3}}, {I, {5000, 0}}, {A, {19000, 3}},
                        {I, {5000, 0}}, {A, {20000, 2}}});
  auto cut = cuts::short_cut(h);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->spans, (std::vector<CutSpan>{{0, 20000}, {25000, 45000}, {50000, 69000}}));
  // With room for it, the fourth is still left out: it is weaker than the
  // baseline, so its gain is negative.
  auto longer = cuts::short_cut_with(h, 90000);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->spans, cut->spans);
}

TEST(ShortCut, LongEditKeepsTheStrongestStretchesWithinTheTarget) {
  std::vector<std::pair<SegmentKind, std::pair<double, double>>> parts;
  for (int i = 0; i < 40; ++i) parts.push_back({i % 2 ? S : A, {5000, (i * 7 % 11) / 5.0}});
  Highlights h = tiled(parts);
  auto cut = cuts::short_cut(h);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->length_ms(), 60000);
  EXPECT_GE(cut->length_ms(), 45000);
  for (std::size_t i = 1; i < cut->spans.size(); ++i) EXPECT_GE(cut->spans[i].start_ms, cut->spans[i - 1].end_ms);
  // The opening never starts on a segment weaker than the baseline.
  double first = cut->spans.front().start_ms;
  for (const auto& s : h.segments) {
    if (s.outer_start_ms == first) {
      EXPECT_GE(s.value, h.baseline);
    }
  }
}

TEST(VerticalClip, OneRunOrTwoPiecesOverAWeakGap) {
  Highlights whole = tiled({{A, {20000, 1}}});
  EXPECT_EQ(cuts::vertical_cut(whole)->spans, (std::vector<CutSpan>{{0, 20000}}));

  // Two strong 8 s stretches around a weak 5 s segment beat any single stretch.
  Highlights two = tiled({{A, {8000, 3}}, {A, {5000, 0.1}}, {A, {8000, 3}}, {A, {12000, 0.5}}});
  EXPECT_EQ(cuts::vertical_cut(two)->spans, (std::vector<CutSpan>{{0, 8000}, {13000, 21000}}));
  // A gap of 8001 ms never joins them.
  Highlights wide = tiled({{A, {8000, 3}}, {A, {8001, 0.1}}, {A, {8000, 3}}, {A, {12000, 0.5}}});
  auto apart = cuts::vertical_cut(wide);
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->spans.size(), 1u);
}

TEST(GifLoop, ShortEditIsTheWholeEditAndClicksStayInside) {
  Highlights h = tiled({{A, {3000, 1}}});
  EXPECT_EQ(cuts::gif_cut(h)->spans, (std::vector<CutSpan>{{0, 3000}}));

  Highlights busy = tiled({{A, {60000, 1}}});
  for (std::size_t i = 100; i < 180; ++i) busy.bins[i].visual = 2;  // 10..18 s
  busy.click_times = {17800};
  auto gif = cuts::gif_cut(busy);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->spans.size(), 1u);
  EXPECT_LE(gif->spans[0].start_ms, 10000);
  EXPECT_GE(gif->spans[0].end_ms, 18800);
  EXPECT_LE(gif->length_ms(), 12000);
  EXPECT_FALSE(cuts::gif_cut(Highlights{}));
}

TEST(Thumbnail, PrefersTheMiddleOfADeepZoomAwayFromJoins) {
  Highlights tiny = tiled({{A, {600, 0}}});
  EXPECT_EQ(cuts::thumbnail(tiny), (StillMoment{300, 0, false}));
  EXPECT_FALSE(cuts::thumbnail(Highlights{}));

  Highlights h = tiled({{A, {30000, 0}}});
  h.zoom_spans = {{10000, 20000, 2.5}};
  h.joins = {15000};
  auto still = cuts::thumbnail(h);
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->zoomed);
  EXPECT_NEAR(still->score, 1.5, 1e-9);
  EXPECT_GE(still->at_ms, 11200);
  EXPECT_LE(still->at_ms, 19200);
  EXPECT_GE(std::abs(still->at_ms - 15000), 600);
  EXPECT_EQ(cuts::mean_score(h.bins, -500, 50), 0);
}

// The still must be still in every zoom over it: a second zoom that begins
// inside a long one is moving in during its first 1200 ms, and a zoom that
// follows the pointer pans while the pointer travels. A click draws the pick
// towards those moving frames; it must wait until all zooms are at rest.
TEST(Thumbnail, IsStillInEveryZoomOverIt) {
  auto still_in_all = [](const Highlights& h, double at) {
    for (const ZoomSpan& z : h.zoom_spans) {
      if (!(z.start <= at && at < z.end)) continue;
      if (at < z.start + 1200 || at > z.end - 800) return false;
    }
    return true;
  };
  Highlights nested = tiled({{A, {40000, 0}}});
  nested.zoom_spans = {{10000, 30000, 2.0}, {17600, 25000, 3.0}};
  nested.click_times = {18000};
  auto still = cuts::thumbnail(nested);
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->zoomed);
  EXPECT_TRUE(still_in_all(nested, still->at_ms)) << still->at_ms;
  EXPECT_GE(still->at_ms, 18800);
  EXPECT_LT(still->at_ms, 21000);  // still beside the click

  Highlights panning = tiled({{A, {40000, 0}}});
  panning.zoom_spans = {{10000, 30000, 2.0, true}};
  panning.click_times = {18000};
  panning.pointer_travel = {{17000, 19500}};
  still = cuts::thumbnail(panning);
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->zoomed);
  EXPECT_GE(still->at_ms, 19500 + 700) << "the frame pans after the pointer";
  EXPECT_LT(still->at_ms, 21000);

  // The same travel under a zoom that stays put does not move the frame.
  panning.zoom_spans[0].follows_pointer = false;
  still = cuts::thumbnail(panning);
  ASSERT_TRUE(still);
  EXPECT_LT(still->at_ms, 18000);
}

}  // namespace
}  // namespace palvoro
