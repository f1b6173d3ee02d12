/*
 * Cuts a time range out of one slide and checks what happens to the narration, voiceovers,
 * callouts and camera takes pinned to it. The cut returns a list of changes and the project takes
 * on the result only when each one is applied, so the tests inspect the list first and then apply
 * it. Items pinned to another slide, or to none, must keep their times.
 */
#include "project/src/slides/cut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace palvoro {
namespace {

constexpr std::uint64_t kSlide = 4;

NarrationClip clip(std::uint64_t id, double anchor, std::optional<std::uint64_t> slide = kSlide) {
  NarrationClip c;
  c.id = id;
  c.anchor_source_ms = anchor;
  c.slide = slide;
  return c;
}

VoiceoverTake voice(std::uint64_t id, double anchor, double duration, std::optional<std::uint64_t> slide = kSlide) {
  VoiceoverTake v;
  v.id = id;
  v.anchor_source_ms = anchor;
  v.duration_ms = duration;
  v.slide = slide;
  v.file = "v.wav";
  return v;
}

Callout callout(std::uint64_t id, double a, double b, std::optional<std::uint64_t> slide = kSlide) {
  Callout c;
  c.id = id;
  c.source_start_ms = a;
  c.source_end_ms = b;
  c.slide = slide;
  return c;
}

// The lists of pinned items are left for each test to fill, so a test sees changes only for the
// kinds it adds.
Project project() {
  Project p = Project::create("/r", 60000, {});
  SlideItem s;
  s.id = kSlide;
  p.slides = {s};
  return p;
}

// A range of no length, one wholly before zero and one with a NaN end all give an empty list, even
// though a clip at 2500 is there to be moved.
TEST(SlideCut, EmptyRangesMakeNoRecords) {
  Project p = project();
  p.narration = {clip(1, 2500)};
  EXPECT_TRUE(Project::cut_slide_range(p, kSlide, 2000, 2000).empty());
  EXPECT_TRUE(Project::cut_slide_range(p, kSlide, -500, -100).empty());
  EXPECT_TRUE(Project::cut_slide_range(p, kSlide, std::nan(""), 3000).empty());
  // Nothing pinned to the slide: nothing changes.
  EXPECT_TRUE(Project::cut_slide_range(p, 99, 2000, 3000).empty());
}

TEST(SlideCut, NarrationMovesWithTheCut) {
  Project p = project();
  p.narration = {clip(1, 4000), clip(2, 1500), clip(3, 2500), clip(4, 2500, std::nullopt), clip(5, 500, 7)};
  // Clip 1 lies after the cut and moves back by its length, 4000 to 3000; clip 3 lies inside and
  // lands on its start, 2000. The result is also ordered by anchor, across slides.
  const auto changes = Project::cut_slide_range(p, kSlide, 3000, 2000);  // either order
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].field(), ProjectChange::Field::Narration);
  changes[0].apply(p);
  std::vector<std::pair<std::uint64_t, double>> got;
  for (const auto& c : p.narration) got.emplace_back(c.id, c.anchor_source_ms);
  EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, double>>{{5, 500}, {2, 1500}, {3, 2000}, {4, 2500}, {1, 3000}}));
}

// A take that spans the cut keeps its id for the left part and the right part gets a new one. In
// "both parts" the take covers 1000 to 4000: the left keeps 1000 ms, and the right resumes at
// 3000, which is 2000 ms into the recording, so it is trimmed by 2000 and placed at 2000.
TEST(SlideCut, VoiceoversWithoutPiecesSplitAroundTheCut) {
  struct Case {
    const char* name;
    VoiceoverTake take;
    double a, b;
    // (id, anchor, duration, trim start) of the resulting takes
    std::vector<std::tuple<std::uint64_t, double, double, double>> out;
  } cases[] = {
      {"left part too short", voice(3, 2000, 3000), 2050, 3000, {{4, 2050, 2000, 1000}}},
      {"both parts", voice(3, 1000, 3000), 2000, 3000, {{3, 1000, 1000, 0}, {4, 2000, 1000, 2000}}},
      {"starts inside the cut", voice(3, 2500, 3000), 2000, 3000, {{3, 2000, 2500, 500}}},
      {"after the cut", voice(3, 5000, 1000), 2000, 3000, {{3, 4000, 1000, 0}}},
      {"before the cut", voice(3, 0, 1000), 2000, 3000, {{3, 0, 1000, 0}}},
      {"swallowed", voice(3, 2000, 1000), 1950, 3050, {}},
      {"other slide", voice(3, 2000, 3000, 9), 2000, 3000, {{3, 2000, 3000, 0}}},
  };
  // In "left part too short" only 50 ms would remain before the cut, so that part is dropped, yet
  // the right part still carries the new id 4.
  for (const auto& c : cases) {
    Project p = project();
    p.voiceovers = {c.take};
    const auto changes = Project::cut_slide_range(p, kSlide, c.a, c.b);
    for (const auto& ch : changes) ch.apply(p);
    std::vector<std::tuple<std::uint64_t, double, double, double>> got;
    for (const auto& v : p.voiceovers) got.emplace_back(v.id, v.anchor_source_ms, v.duration_ms, v.trim_start_ms);
    EXPECT_EQ(got, c.out) << c.name;
  }
}

TEST(SlideCut, CalloutsAndCameraTakes) {
  Project p = project();
  p.callouts = {callout(1, 2100, 2900), callout(2, 1000, 5000), callout(3, 2100, 2900, std::nullopt)};
  CameraTake take;
  take.id = 1;
  take.folder = "take-1";
  take.pieces = {CameraPiece{0, 0, 2500, 2, kSlide}};
  p.camera_takes = {take};
  // Both changes are computed from the uncut project before either is applied, and each replaces a
  // different list.
  const auto changes = Project::cut_slide_range(p, kSlide, 1000, 2000);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].field(), ProjectChange::Field::CameraTakes);
  EXPECT_EQ(changes[1].field(), ProjectChange::Field::Callouts);
  for (const auto& ch : changes) ch.apply(p);
  const auto& pieces = p.camera_takes[0].pieces;
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (CameraPiece{0, 0, 500, 2, kSlide}));
  // The 2 makes each unit of the piece's length cover 2 ms of the slide, so 2500 spans 0 to 5000.
  // The 1000 ms before the cut use 500; the rest resumes at 2000, which is 1000 in, and leaves
  // 1500.
  EXPECT_EQ(pieces[1], (CameraPiece{1000, 1000, 1500, 2, kSlide}));

  Project q = project();
  q.callouts = {callout(1, 2100, 2900), callout(2, 1000, 5000), callout(3, 2100, 2900, std::nullopt)};
  const auto cut = Project::cut_slide_range(q, kSlide, 2000, 3000);
  ASSERT_EQ(cut.size(), 1u);
  cut[0].apply(q);
  ASSERT_EQ(q.callouts.size(), 2u);  // 2100..2900 collapses to 2000..2000 and goes
  // Callout 2 spans the cut, so only its end moves, from 5000 to 4000. Callout 3 has no slide and
  // keeps its times.
  for (const auto& c : q.callouts) {
    if (c.id == 2) {
      EXPECT_EQ(c.source_start_ms, 1000);
      EXPECT_EQ(c.source_end_ms, 4000);
    } else {
      EXPECT_EQ(c.id, 3u);
      EXPECT_EQ(c.source_start_ms, 2100);
    }
  }
}

// Times up to the cut's start stay, times inside fall onto the start, and times from its end on
// move back by its length: 4000 - (3000 - 2000) = 3000. Both edges of the cut therefore meet at
// 2000.
TEST(SlideCut, Shift) {
  EXPECT_EQ(slide_cut::shift(1500, 2000, 3000), 1500);
  EXPECT_EQ(slide_cut::shift(2000, 2000, 3000), 2000);
  EXPECT_EQ(slide_cut::shift(2999, 2000, 3000), 2000);
  EXPECT_EQ(slide_cut::shift(3000, 2000, 3000), 2000);
  EXPECT_EQ(slide_cut::shift(4000, 2000, 3000), 3000);
}

}  // namespace
}  // namespace palvoro
