// Cutting an output span out of the voiceover takes and splitting a new take
// at slice edges, on a timeline of three one-second slices.

#include <gtest/gtest.h>

#include "editor/src/timeline/take_feeds.h"
#include "editor/src/state/edits/voiceover_takes.h"
#include "project/src/camera_takes.h"

namespace palvoro::voiceover_takes {
namespace {

const std::vector<Slice> kSlices = {Slice::source(0, 1000), Slice::source(1000, 2000), Slice::source(2000, 3000)};

VoiceoverTake take_over(std::uint64_t id, double start, double length) {
  VoiceoverTake v;
  v.id = id;
  v.file = "take.wav";
  v.file_ms = length;
  v.duration_ms = length;
  v.pieces = camera_takes::place_pieces(kSlices, start, length, start);
  v.refresh_from_pieces();
  return v;
}

struct Span {
  std::uint64_t id;
  double start, end;
  bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const std::vector<VoiceoverTake>& takes) {
  std::vector<Span> out;
  for (const auto& t : takes) {
    auto s = t.output_span(kSlices);
    out.push_back({t.id, s ? std::round(s->start) : -1, s ? std::round(s->end) : -1});
  }
  return out;
}

TEST(VoiceoverCut, TrimsOrSplitsTheTakesThatReachIntoTheCut) {
  struct Case {
    const char* name;
    double a, b;
    std::vector<Span> expected;
    std::uint64_t next_id;
  };
  const std::vector<Case> cases = {
      {"ends where the take starts", 0, 500, {{1, 500, 2500}}, 50},
      {"covers the whole take", 400, 2600, {}, 50},
      {"leaves 99 ms on the left", 599, 1000, {{50, 1000, 2500}}, 51},
      {"leaves 100 ms on the left", 600, 1000, {{1, 500, 600}, {50, 1000, 2500}}, 51},
      {"starts before the take", 300, 1000, {{1, 1000, 2500}}, 50},
      {"reaches the end of the video", 1000, 3000, {{1, 500, 1000}}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.next_zoom_id = 50;
    const std::vector<VoiceoverTake> takes = {take_over(1, 500, 2000)};
    EXPECT_EQ(spans(cut_span(takes, kSlices, c.a, c.b, project)), c.expected);
    EXPECT_EQ(project.next_zoom_id, c.next_id);
  }
}

TEST(VoiceoverSplit, OnePartPerSliceWithNewIdsAfterTheFirst) {
  Project project;
  project.next_zoom_id = 7;
  EXPECT_EQ(spans(split_at_slice_edges(take_over(1, 100, 800), kSlices, project)), (std::vector<Span>{{1, 100, 900}}));
  EXPECT_EQ(project.next_zoom_id, 7u);
  const auto parts = split_at_slice_edges(take_over(1, 500, 2000), kSlices, project);
  EXPECT_EQ(spans(parts), (std::vector<Span>{{1, 500, 1000}, {7, 1000, 2000}, {8, 2000, 2500}}));
  EXPECT_EQ(project.next_zoom_id, 9u);
  // Each part plays its own stretch of the file.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].trim_start_ms, 500);
  EXPECT_EQ(parts[2].trim_start_ms, 1500);
}

}  // namespace
}  // namespace palvoro::voiceover_takes

namespace palvoro {
namespace {

TEST(TakeWordFeeds, FeedOnlyTheTakesSpokenWordsAsTokens) {
  auto word = [](const char* text, double a, double b, WordKind kind = WordKind::Speech) {
    Word w;
    w.text = text;
    w.start_ms = a;
    w.end_ms = b;
    w.kind = kind;
    return w;
  };
  const std::vector<Word> words = {word("Hello", 0, 200),      word("um", 300, 400),    word("[laughs]", 400, 500, WordKind::SoundLabel),
                                   word("Twenty", 600, 800),   word("edge", 900, 1100), word("next", 1100, 1300),
                                   word("other", 2100, 2300)};
  const std::vector<TakeSpan> takes = {{std::nullopt, 0, 0, 1000}, {std::nullopt, 1, 1000, 3000}};
  using Fed = std::vector<std::pair<std::size_t, std::string>>;
  // "edge" sits with its midpoint on the take's end: it belongs to the next.
  EXPECT_EQ(speaker_notes::take_words(words, takes, 0), (Fed{{0, "hello"}, {3, "20"}}));
  EXPECT_EQ(speaker_notes::take_words(words, takes, 1), (Fed{{4, "edge"}, {5, "next"}, {6, "other"}}));
  // Words cut out of the edit are not fed.
  const bool keep[] = {true, true, true, true, true, false, true};
  EXPECT_EQ(speaker_notes::kept_take_words(words, takes, 1, keep), (Fed{{4, "edge"}, {6, "other"}}));
  EXPECT_TRUE(speaker_notes::take_words(words, takes, 9).empty());
}

TEST(TakeLevelBins, AverageTheirSamplesWithTheLastBinClamped) {
  const std::vector<float> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<float> half;
  take_words::level_bins(std::span<const float>(samples.data(), 3), 0.5, 0, 6, half);
  EXPECT_EQ(half, (std::vector<float>{1, 1, 2, 2, 3, 3}));
  std::vector<float> thirds;
  take_words::level_bins(samples, 3, 0, 4, thirds);
  EXPECT_EQ(thirds, (std::vector<float>{2, 5, 8, 10}));
  std::vector<float> none;
  take_words::level_bins({}, 3, 0, 4, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace palvoro
