// Cutting words and pauses out of the edit and putting cut words back.

#include <gtest/gtest.h>

#include "project/src/takes.h"
#include "project/src/transcript/cuts.h"
#include "project/src/transcript/edit.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

std::vector<std::pair<double, double>> spans(const std::vector<Slice>& slices) {
  std::vector<std::pair<double, double>> out;
  for (const auto& s : slices) out.emplace_back(s.source_start_ms, s.source_end_ms);
  return out;
}

using Spans = std::vector<std::pair<double, double>>;
using Ranges = std::vector<TimeRange>;
using Idx = std::vector<std::size_t>;

TEST(TranscriptCuts, WordCutRangesKeepClearOfNeighbours) {
  struct Case {
    double prev_end, next_start;
    TimeRange expected;
  };
  const Case cases[] = {
      {900, 1600, {960, 1440}},   // margins of 40 ms, at least 30 ms from neighbours
      {980, 1600, {990, 1440}},   // a silence under 60 ms is split in the middle
      {1100, 1420, {1050, 1410}},  // an overlap too
  };
  for (const auto& c : cases) {
    const std::vector<Word> w{word("p", 500, c.prev_end), word("x", 1000, 1400), word("n", c.next_start, 2000)};
    EXPECT_EQ(transcript::word_cut_ranges(w, Idx{1}), Ranges{c.expected}) << c.prev_end;
  }
  const std::vector<Word> first{word("x", 20, 300), word("y", 1000, 1200)};
  EXPECT_EQ(transcript::word_cut_ranges(first, Idx{0, 0, 7}), (Ranges{{0, 340}}));
  EXPECT_TRUE(transcript::word_cut_ranges(first, Idx{}).empty());
}

TEST(TranscriptCuts, RunsAreBrokenOnlyByUnchosenSpeech) {
  const std::vector<Word> w{word("a", 0, 100), word("[cough]", 200, 300, WordKind::SoundLabel), word("b", 400, 500),
                            word("c", 700, 800), word("d", 1000, 1100)};
  // A sound between two chosen words: one run, cut to the next speech word.
  EXPECT_EQ(transcript::word_cut_ranges(w, Idx{0, 2}), (Ranges{{0, 540}}));
  // An unchosen speech word between them: two runs, merged when within 60 ms.
  EXPECT_EQ(transcript::word_cut_ranges(w, Idx{2, 4}), (Ranges{{360, 540}, {960, 1140}}));
  EXPECT_EQ(transcript::merge_ranges({{5, 6}, {0, 2}, {2.5, 3}}, 1), (Ranges{{0, 3}, {5, 6}}));
}

TEST(TranscriptCuts, CutSourceRangeDropsShortPieces) {
  EXPECT_EQ(spans(transcript::cut_source_range(std::vector{Slice::source(0, 1000)}, 500, 20)), (Spans{{500, 1000}}));
  EXPECT_TRUE(transcript::cut_source_range(std::vector{Slice::source(0, 30)}, 10, 20).empty());
  std::vector<Slice> withTransition{Slice::source(0, 1000)};
  withTransition[0].transition = Transition::make(Move::Fade, 500);
  const auto cut = transcript::cut_source_range(withTransition, 300, 600);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_TRUE(cut[0].transition);
  EXPECT_FALSE(cut[1].transition);
}

TEST(TranscriptCuts, RemoveSourceRangesSnapsToNearbyEdges) {
  const std::vector<Slice> s{Slice::source(0, 1000), Slice::source(2000, 3000)};
  EXPECT_EQ(spans(transcript::remove_source_ranges(s, Ranges{{500, 960}})), (Spans{{0, 500}, {2000, 3000}}));
  EXPECT_EQ(spans(transcript::remove_source_ranges(s, Ranges{{2500, 2040}})), (Spans{{0, 1000}, {2500, 3000}}));
  EXPECT_EQ(spans(transcript::remove_source_ranges(s, Ranges{})), spans(s));
}

TEST(TranscriptCuts, TightenPauses) {
  const std::vector<Slice> s{Slice::source(0, 10000)};
  const std::vector<Word> w{word("a", 1000, 2000), word("b", 3500, 4000), word("c", 4900, 5000), word("d", 5201, 5300)};
  EXPECT_EQ(spans(transcript::tighten_pauses(s, w, 1000)), (Spans{{0, 2100}, {3400, 10000}}));
  // A threshold of 0 still needs a gap of 201 ms.
  EXPECT_EQ(spans(transcript::tighten_pauses(s, w, 0)),
            (Spans{{0, 2100}, {3400, 4100}, {4800, 5100}, {5101, 10000}}));
}

TEST(TranscriptCuts, CutFillersOnlyInTheEdit) {
  const std::vector<Word> w{word("um", 1000, 1200), word("hello", 1500, 1900), word("uh", 5000, 5200)};
  const std::vector<Slice> s{Slice::source(0, 3000)};
  EXPECT_EQ(spans(transcript::cut_fillers(s, "en", w, false)), (Spans{{0, 960}, {1240, 3000}}));
  EXPECT_EQ(spans(transcript::cut_words(s, w, Idx{1})), (Spans{{0, 1460}, {1940, 3000}}));
}

TEST(TranscriptCuts, RestoreWordsPutsBackWhatCuttingRemoved) {
  const std::vector<Word> w{word("a", 100, 400), word("b", 600, 900), word("c", 1100, 1400)};
  const std::vector<Slice> all{Slice::source(0, 2000)};
  const std::vector<TakeSpan> takes{{std::nullopt, 0, 0, 2000}};
  const auto cut = transcript::cut_words(all, w, Idx{1});
  ASSERT_EQ(spans(cut), (Spans{{0, 560}, {940, 2000}}));
  // Restoring closes the gap and merges the two pieces again.
  EXPECT_EQ(spans(edit::restore_words(cut, takes, w, Idx{1})), (Spans{{0, 2000}}));
  // A word already in the edit changes nothing.
  EXPECT_EQ(spans(edit::restore_words(cut, takes, w, Idx{0})), spans(cut));
  EXPECT_TRUE(edit::restore_ranges(cut, w, Idx{0, 9}).empty());
}

TEST(TranscriptCuts, RestoreRangeMergesOnlyMatchingNeighbours) {
  const std::vector<TakeSpan> takes{{std::nullopt, 0, 0, 5000}};
  std::vector<Slice> s{Slice::source(0, 1000), Slice::source(1500, 3000)};
  EXPECT_EQ(spans(edit::restore_range(s, takes, 1000, 1500)), (Spans{{0, 3000}}));
  s[1].time_scale = 2;
  EXPECT_EQ(spans(edit::restore_range(s, takes, 1500, 1000)), (Spans{{0, 1500}, {1500, 3000}}));
  // A stretch far from any slice of its take is copied from the one before it.
  EXPECT_EQ(spans(edit::restore_range(std::vector{Slice::source(0, 1000)}, takes, 3000, 4000)),
            (Spans{{0, 1000}, {3000, 4000}}));
  // A take with no source slice left restores nothing.
  const std::vector<TakeSpan> two{{std::nullopt, 0, 0, 5000}, {std::nullopt, 1, 5000, 9000}};
  EXPECT_EQ(spans(edit::restore_range(std::vector{Slice::source(0, 1000)}, two, 6000, 7000)), (Spans{{0, 1000}}));
  // A hole across a take boundary is restored take by take.
  const std::vector<Slice> both{Slice::source(0, 4000), Slice::source(6000, 9000)};
  EXPECT_EQ(spans(edit::restore_range(both, two, 4000, 6000)), (Spans{{0, 5000}, {5000, 9000}}));
}

}  // namespace
}  // namespace palvoro
