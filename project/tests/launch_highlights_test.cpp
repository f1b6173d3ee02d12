#include "project/src/launch/highlights.h"

#include <gtest/gtest.h>

#include "project/src/document.h"
#include "project/src/launch/timeline_ranges.h"
#include "project/src/transcript/word.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

Project edit_of(std::vector<Slice> slices) {
  Project p;
  p.slices = std::move(slices);
  return p;
}

TEST(Highlights, WithoutSpeechTheEditIsCutAtJoinsIntoShortPieces) {
  // Two parts of the recording with a jump between them.
  Project p = edit_of({Slice::source(0, 20000), Slice::source(30000, 45000)});
  LaunchSignals signals;
  signals.click_times_ms = {5000};
  Highlights h = highlights::analyze(p, {}, "en", signals);
  EXPECT_EQ(h.total_ms, 35000);
  EXPECT_EQ(h.bins.size(), 350u);
  EXPECT_EQ(h.joins, (std::vector<double>{20000}));
  EXPECT_FALSE(h.has_speech);
  ASSERT_FALSE(h.segments.empty());
  EXPECT_EQ(h.segments.front().outer_start_ms, 0);
  EXPECT_EQ(h.segments.back().outer_end_ms, 35000);
  bool join_is_edge = false;
  for (std::size_t i = 0; i < h.segments.size(); ++i) {
    const auto& s = h.segments[i];
    if (i > 0) {
      EXPECT_EQ(s.outer_start_ms, h.segments[i - 1].outer_end_ms);
    }
    EXPECT_NE(s.kind, SegmentKind::Speech);
    EXPECT_LE(s.outer_end_ms - s.outer_start_ms, 6000 + 1e-9);
    join_is_edge = join_is_edge || s.outer_start_ms == 20000;
  }
  EXPECT_TRUE(join_is_edge);
  // The piece holding the click is activity, cut where the click is quiet.
  for (const auto& s : h.segments) {
    bool holds_click = s.outer_start_ms <= 5000 && 5000 < s.outer_end_ms;
    EXPECT_EQ(s.kind, holds_click ? SegmentKind::Activity : SegmentKind::Idle) << s.outer_start_ms;
    if (holds_click) {
      EXPECT_EQ(s.inner_start_ms, 4500);
      EXPECT_EQ(s.inner_end_ms, 5900);
    }
  }
}

TEST(Highlights, UnitsWeightsAndSentences) {
  Project p = edit_of({Slice::source(0, 10000), Slice::source(20000, 60000)});
  std::vector<Word> words{
      word("Hello", 1000, 1400), word("um", 1500, 1700), word("you", 1800, 1900), word("know", 1950, 2100),
      word("this.", 2200, 2600),
      word("gone", 9800, 10400),   // its middle lies in the cut
      word("Next", 21000, 21300),  // output 11000
  };
  Highlights h = highlights::analyze(p, words, "English", {});
  ASSERT_EQ(h.units.size(), 6u);
  EXPECT_EQ(h.units[1].weight, 0.15);
  EXPECT_EQ(h.units[2].weight, 0.6);
  EXPECT_EQ(h.units[0].weight, 1.0);
  EXPECT_EQ(h.units[5].text, "Next");
  EXPECT_EQ(h.units[5].start_ms, 11000);
  EXPECT_EQ(h.sentences, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {5, 5}}));
  // A filler's bins count less speech.
  EXPECT_NEAR(h.bins[16].speech, 0.99 * 0.15, 1e-9);  // the word's last ms is its end
  EXPECT_NEAR(h.bins[11].speech, 1.0, 1e-9);
}

TEST(Highlights, SentenceBoundariesAndLongSentenceSplits) {
  Project p = edit_of({Slice::source(0, 120000)});
  // Two sentences 400 ms apart: the boundary is the middle of the gap.
  // (A word ends at its last millisecond: 2001 puts its end at 2000.)
  std::vector<Word> two{word("One.", 1000, 2001), word("Two.", 2400, 3000)};
  Highlights h = highlights::analyze(p, two, "en", {});
  ASSERT_GE(h.segments.size(), 3u);
  EXPECT_EQ(h.segments[0].kind, SegmentKind::Idle);  // the 600 ms before the lead-in
  EXPECT_EQ(h.segments[1].kind, SegmentKind::Speech);
  EXPECT_EQ(h.segments[1].outer_start_ms, 600);
  EXPECT_EQ(h.segments[1].outer_end_ms, 2200);
  EXPECT_EQ(h.segments[2].outer_start_ms, 2200);

  // A 20 s sentence without a clause mark splits at its widest pause; with a
  // comma near the middle it splits after that word.
  std::vector<Word> long_one;
  for (int i = 0; i < 20; ++i) long_one.push_back(word("w", 1000.0 * i, 1000.0 * i + 900));
  long_one[5].end_ms = 5500;
  long_one[6].start_ms = 6000;  // a wide pause after word 5
  long_one.back().text = "end.";
  Highlights a = highlights::analyze(p, long_one, "en", {});
  EXPECT_EQ(a.sentences, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 5}, {6, 19}}));
  long_one[9].text = "w,";
  Highlights b = highlights::analyze(p, long_one, "en", {});
  EXPECT_EQ(b.sentences, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 9}, {10, 19}}));
}

TEST(Highlights, BinMeasures) {
  Project p = edit_of({Slice::source(0, 30000)});
  ZoomItem flat;
  flat.source_start_ms = 0;
  flat.source_end_ms = 30000;
  flat.level = 1.000000001;
  p.zooms = {flat};
  Marker m;
  m.source_ms = 20000;
  p.markers = {m};
  LaunchSignals s;
  s.click_times_ms = {10000};
  Highlights h = highlights::analyze(p, {}, "", s);
  EXPECT_TRUE(h.zoom_spans.empty());
  // A click reaches 3.6 s either side, its peak 0.9 s.
  EXPECT_EQ(h.bins[62].clicks, 0);  // centre 6250: 3.75 s away
  EXPECT_GT(h.bins[64].clicks, 0);  // 3.55 s
  EXPECT_EQ(h.bins[90].click_peak, 0);
  EXPECT_GT(h.bins[92].click_peak, 0);
  // The marker counts fully from 0.5 s before it and then decays.
  EXPECT_EQ(h.bins[194].marker, 0);
  EXPECT_EQ(h.bins[195].marker, 1);
  EXPECT_NEAR(h.bins[239].marker, std::exp(-3950.0 / 4000), 1e-12);
  // Far from the click nothing happens: idle.
  EXPECT_TRUE(h.bins[250].idle);
  EXPECT_FALSE(h.bins[100].idle);
}

TEST(Highlights, IdleNeedsTwoSecondsOfStillness) {
  Project p = edit_of({Slice::source(0, 20000)});
  for (double gap : {2000.0, 1900.0}) {
    // Speech everywhere except a gap in the middle.
    std::vector<Word> words{word("a", 0, 9000), word("b", 9000 + gap, 20000)};
    Highlights h = highlights::analyze(p, words, "en", {});
    EXPECT_EQ(h.bins[91].idle, gap >= 2000) << gap;
  }
}

TEST(Highlights, QuietStretchesAndActivity) {
  Highlights h;
  h.total_ms = 20000;
  h.speech = {{5000, 8000}};
  EXPECT_EQ(h.quiet_stretches(3000), (std::vector<TimeRange>{{0, 5000}, {8000, 20000}}));
  h.click_times = {3000, 9000};
  h.key_times = {8500};
  EXPECT_EQ(h.activity_span(4000, 10000), (std::pair<double, double>{8500, 9000}));
  EXPECT_FALSE(h.activity_span(9001, 20000));
  EXPECT_EQ(h.first_activity_ms(), 3000);
  EXPECT_FALSE(Highlights{}.first_activity_ms());
}

TEST(Highlights, AbsurdLengthsStayBounded) {
  // A corrupt slice a thousand years long: bins stop after a day and the
  // quiet rest is one piece, so the analysis stays small.
  Project p = edit_of({Slice::source(0, 3.2e13)});
  Highlights h = highlights::analyze(p, {}, "en", {});
  EXPECT_EQ(h.bins.size(), highlights::kMaxBins);
  ASSERT_FALSE(h.segments.empty());
  EXPECT_LT(h.segments.size(), 40000u);
  EXPECT_EQ(h.segments.back().outer_end_ms, 3.2e13);
  EXPECT_EQ(h.segments.back().outer_start_ms, 86400000);
}

TEST(Highlights, JoinTimes) {
  std::vector<Slice> slices{Slice::source(0, 5000), Slice::source(5000, 5000), Slice::source(5000, 9000),
                            Slice::source(5000, 5000), Slice::source(12000, 15000)};
  slices[1].slide = SlideRef{1, 2000, true};   // a hold of the frame where the first part ends
  slices[3].slide = SlideRef{2, 3000, false};  // a slide card
  // Hold: no join; the part after the hold continues; the card gives two.
  EXPECT_EQ(timeline::join_times(slices), (std::vector<double>{11000, 14000}));
}

}  // namespace
}  // namespace palvoro
