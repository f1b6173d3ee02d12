// Record scopes turned into ranges, the parts of a timeline with their
// labels, the proposed scope, and whether a range already holds recordings.

#include <gtest/gtest.h>

#include <limits>

#include "base/testing/testing.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_scope.h"
#include "project/src/document.h"

namespace palvoro::record_scope {
namespace {

// One timeline slice that shows slide `id` for `len` milliseconds.
Slice slide(std::uint64_t id, double len) {
  Slice s;
  s.slide = SlideRef{id, len, false};
  return s;
}

// The recording lasts 6 s and slide 5 is the only slide put into the project, so the slices made
// with slide(5, ...) refer to one that exists. `takes` says which stretch of the recording belongs
// to which take.
EditorState state_of(std::vector<Slice> slices, std::vector<SessionRange> takes) {
  Project p = Project::create("/nonexistent/recording", 6000, {});
  p.slices = std::move(slices);
  SlideItem five;
  five.id = 5;
  p.slides.push_back(five);
  LoadedRecording r;
  r.duration_s = 6;
  r.session_ranges = std::move(takes);
  return EditorState::make(std::move(p), std::move(r), Style::defaults(), "/nonexistent/demo.palvoro");
}

TEST(RecordScope, ASlideBetweenRunsOfOneTakeJoinsThemIntoOnePart) {
  // The timeline runs 1000 + 500 + 1000 = 2500 ms. The part covers slices 0 up to but not
  // including 3, all of take 0.
  EditorState s = state_of({Slice::source(0, 1000), slide(5, 500), Slice::source(1000, 2000)}, {{0, 0, 2000}});
  EXPECT_EQ(parts(s), (std::vector<Part>{{0, 3, 0}}));
  s.playhead_ms = 1200;
  EXPECT_EQ(record_range(s, scope::ThisPart{}), std::make_pair(0.0, 2500.0));
  // A video with a single part gets no part label.
  EXPECT_EQ(part_label_at(s, 1200), std::nullopt);
  EXPECT_EQ(record_range(s, scope::ThisSlide{5}), std::make_pair(1000.0, 1500.0));
  // Slide 9 is not on the timeline, so its range collapses to (0, 0).
  EXPECT_EQ(record_range(s, scope::ThisSlide{9}), std::make_pair(0.0, 0.0));
  // The playhead on the slide proposes that slide.
  EXPECT_EQ(default_record_scope(s), RecordScope(scope::ThisSlide{5}));
  s.playhead_ms = 200;
  EXPECT_EQ(default_record_scope(s), RecordScope(scope::ThisPart{}));
}

TEST(RecordScope, PartsOfTwoTakesHaveTheirOwnRangesAndLabels) {
  EditorState s = state_of({Slice::source(0, 1000), Slice::source(2000, 3000), slide(5, 500)}, {{0, 0, 2000}, {1, 2000, 4000}});
  EXPECT_EQ(parts(s), (std::vector<Part>{{0, 1, 0}, {1, 3, 1}}));  // the trailing slide joins the last part
  s.playhead_ms = 1500;
  // The second part starts after the first 1000 ms and holds 1000 ms of recording plus the 500 ms
  // slide, hence 1000 to 2500.
  EXPECT_EQ(record_range(s, scope::ThisPart{}), std::make_pair(1000.0, 2500.0));
  struct Case {
    std::string name;
    std::string label;
  };
  // Names are trimmed and a blank one falls back to the number alone. Takes count from 0 and
  // labels from 1, so take 1 reads "Part 2".
  for (const Case& c : std::vector<Case>{{"  Intro  ", "Part 2 · Intro"}, {"   ", "Part 2"}, {"", "Part 2"}}) {
    s.project.takes = {TakeLabel{1, c.name, true}};
    EXPECT_EQ(part_label_at(s, 1500), c.label) << "'" << c.name << "'";
  }
  EXPECT_EQ(part_label_at(s, 500), "Part 1");
}

TEST(RecordScope, RangesAreOrderedAndClampedToTheVideo) {
  EditorState s = state_of({Slice::source(0, 2000)}, {{0, 0, 2000}});
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    RecordScope scope;
    std::pair<double, double> range;
  };
  // The playhead lies past the end of the 2000 ms video, so FromPlayhead must come out as the
  // empty range (2000, 2000).
  s.playhead_ms = 5000;
  // Reversed ends are swapped and finite ones clamped, but an infinite end gives (0, 0) instead of
  // being cut to 2000.
  for (const Case& c : std::vector<Case>{{scope::Range{900, 300}, {300, 900}},
                                         {scope::Range{-50, 9000}, {0, 2000}},
                                         {scope::Range{0, inf}, {0, 0}},
                                         {scope::WholeVideo{}, {0, 2000}},
                                         {scope::FromPlayhead{}, {2000, 2000}}})
    EXPECT_EQ(record_range(s, c.scope), c.range);
}

TEST(RecordScope, AVoiceoverCountsOnlyWhenItReachesMoreThanAMillisecondIn) {
  EditorState s = state_of({Slice::source(0, 2000)}, {{0, 0, 2000}});
  VoiceoverTake v;
  v.id = 1;
  // The voiceover ends at 1001 ms. From 1000 that overlaps by 1 ms and does not count; from 999 it
  // overlaps by 2 ms and does.
  v.pieces.push_back(CameraPiece{0, 0, 1001, 1.0, std::nullopt});
  s.project.voiceovers = {v};
  EXPECT_FALSE(range_has_recordings(s, 1000, 1500));  // ends exactly at a + 1
  EXPECT_TRUE(range_has_recordings(s, 999, 1500));
  EXPECT_FALSE(range_has_recordings(s, 1500, 2000));
}

}  // namespace
}  // namespace palvoro::record_scope
