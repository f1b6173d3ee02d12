/*
 * Checks how recorded takes, given as spans of source time, relate to the slices that make up the
 * edited timeline. Lookups map a time or slice to its take and group neighbouring slices into
 * runs; the editing calls cut, insert, replace, move and remove slices and return a new list. Most
 * edits are compared by source range alone, where a slide appears as 0 to 0. Indices out of range
 * are part of the contract: depending on the call they leave the list as it was or count as its
 * end.
 */
#include "project/src/takes.h"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>

namespace palvoro {
namespace {

Slice src(double a, double b) { return Slice::source(a, b); }
// A slide has an empty source range; its time on the timeline comes from the length in SlideRef.
Slice slide(std::uint64_t id, double len, bool hold = false) {
  Slice s = Slice::source(0, 0);
  s.slide = SlideRef{id, len, hold};
  return s;
}
// A hold also has an empty source range, but its position matters: it marks the source time being
// held.
Slice hold_at(double at, double len) {
  Slice s = Slice::source(at, at);
  s.slide = SlideRef{77, len, true};
  return s;
}
// The arguments are in another order than the fields, where retake_of comes first.
TakeSpan take(std::uint64_t id, double a, double b, std::optional<std::uint64_t> retake_of = std::nullopt) {
  return TakeSpan{retake_of, id, a, b};
}

// Source ranges of a slice list, for compact comparisons.
std::vector<std::pair<double, double>> ranges(const std::vector<Slice>& slices) {
  std::vector<std::pair<double, double>> out;
  for (const auto& s : slices) out.emplace_back(s.source_start_ms, s.source_end_ms);
  return out;
}
using R = std::vector<std::pair<double, double>>;

TEST(Takes, TakeOfATimeAndOfASlice) {
  const std::vector<TakeSpan> two = {take(1, 0, 10000), take(2, 10000, 20000)};
  struct Case {
    double t;
    std::optional<std::uint64_t> id;
  } cases[] = {{0, 1}, {9999.9, 1}, {10000, 2}, {20000, 2}, {20000.0000005, 2}, {20000.5, std::nullopt},
               {-1, std::nullopt}, {std::nan(""), std::nullopt}};
  // Spans include their start but not their end, so 10000 belongs to take 2. The end of the last
  // take does count, with a tiny tolerance: 20000.0000005 is still inside, 20000.5 is not.
  for (const auto& c : cases) {
    auto t = takes::take_at(two, c.t);
    EXPECT_EQ(t ? std::optional<std::uint64_t>(t->id) : std::nullopt, c.id) << c.t;
  }
  EXPECT_EQ(takes::take_of_slice(two, src(9000, 11000))->id, 2u);   // midpoint 10000
  EXPECT_EQ(takes::take_of_slice(two, src(19000, 21000))->id, 2u);  // midpoint on the last end
  // Taken alone, a slice without source length has no take, not even a hold placed inside one.
  // Grouping into runs treats holds differently.
  EXPECT_FALSE(takes::take_of_slice(two, hold_at(10000, 500)));
  EXPECT_FALSE(takes::take_of_slice(two, slide(3, 2000)));
}

TEST(Takes, RunsGroupConsecutiveSlicesOfOneTake) {
  const std::vector<TakeSpan> two = {take(1, 0, 10000), take(2, 10000, 20000)};
  const std::vector<Slice> slices = {slide(5, 2000), slide(6, 2000), src(0, 1000), src(2000, 3000),
                                     hold_at(10000, 500), src(12000, 13000), src(30000, 31000)};
  const auto runs = takes::slice_runs(slices, two);
  ASSERT_EQ(runs.size(), 5u);
  // Fields in order: has a take, take id, is a slide, slide id, first slice, number of slices.
  // Each slide forms a run of its own, even next to another slide.
  EXPECT_EQ(runs[0], (SliceRun{false, 0, true, 5, 0, 1}));
  EXPECT_EQ(runs[1], (SliceRun{false, 0, true, 6, 1, 1}));
  // The hold at 10000 belongs to the take of 9999, the first one.
  EXPECT_EQ(runs[2], (SliceRun{true, 1, false, 0, 2, 3}));
  EXPECT_EQ(runs[3], (SliceRun{true, 2, false, 0, 5, 1}));
  // 30000 lies in no take, so this slice gets a run without one.
  EXPECT_EQ(runs[4], (SliceRun{false, 0, false, 0, 6, 1}));

  // The two slides fill 0 to 4000 on the timeline and the third slice 4000 to 5000, so 4500 falls
  // in the run that starts at slice 2.
  EXPECT_EQ(takes::run_at_time(slices, two, 4500)->first, 2u);    // inside the third slice
  EXPECT_EQ(takes::run_at_time(slices, two, 1e9)->first, 6u);     // past the end: the last run
  EXPECT_FALSE(takes::run_at_time({}, two, 0));
}

TEST(Takes, SliceLimits) {
  const std::vector<TakeSpan> two = {take(1, 0, 10000), take(2, 10000, 20000)};
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<Slice> slices;
    std::size_t index;
    std::pair<double, double> want;
  } cases[] = {
      {{src(2000, 3000)}, 0, {0, 10000}},                                 // alone in its take
      {{src(500, 1999.9999995), src(2000, 3000)}, 1, {1999.9999995, 10000}},  // a neighbour just before
      {{src(2000, 3000), src(5000, 6000)}, 0, {0, 5000}},
      {{src(30000, 31000), src(32000, 33000)}, 0, {0, 32000}},            // no take
      {{src(40000, 41000)}, 0, {0, inf}},
      {{src(2000, 3000)}, 1, {0, 0}},                                     // past the end
  };
  // The limits say how far a slice may be stretched in source time. They are the bounds of its
  // take, narrowed by the nearest slice on either side: with a neighbour at 5000, the range 0 to
  // 10000 becomes 0 to 5000. Without a take only neighbours limit it, so the upper end may be
  // infinite. A neighbour ending a fraction of a microsecond before the slice still counts.
  for (const auto& c : cases) EXPECT_EQ(takes::slice_limits(c.slices, two, c.index), c.want);
}

TEST(Takes, UsageAndCurrentTakes) {
  const TakeSpan t = take(1, 0, 10000);
  // Half a millisecond missing still counts as whole, and half a millisecond shown counts as
  // nothing, so rounding does not change the answer.
  EXPECT_EQ(takes::usage(t, std::vector<Slice>{src(0, 9999.5)}), TakeUsage::WhollyUsed);
  EXPECT_EQ(takes::usage(t, std::vector<Slice>{src(0, 0.5)}), TakeUsage::NotUsed);
  // The slide lasts 3000 ms but shows nothing of the take, so only 5000 of 10000 ms are used.
  EXPECT_EQ(takes::usage(t, std::vector<Slice>{src(0, 5000), slide(1, 3000)}), TakeUsage::PartlyUsed);

  // Take 1 is replaced by its retake 3, and take 2 is too short at 30 ms, which leaves one.
  const std::vector<TakeSpan> list = {take(1, 0, 5000), take(2, 5000, 5030), take(3, 6000, 9000, 1)};
  const auto current = takes::current_takes(list);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0].id, 3u);
}

TEST(Takes, CuttingASourceRangeDropsShortRemnants) {
  Slice s = src(5000, 8000);
  s.transition = Transition{Move::Fade, 500};
  // The range is given backwards and is read as 5040 to 6000. That leaves 5000 to 5040 on the
  // left, a remnant of 40 ms that is dropped, and 6000 to 8000 on the right.
  auto out = takes::cut_source_range(std::vector<Slice>{s, slide(1, 2000)}, 6000, 5040);
  EXPECT_EQ(ranges(out), (R{{6000, 8000}, {0, 0}}));
  EXPECT_FALSE(out[0].transition);  // the right piece never keeps the transition
  out = takes::cut_source_range(std::vector<Slice>{s}, 6000, 7000);
  EXPECT_EQ(ranges(out), (R{{5000, 6000}, {7000, 8000}}));
  // The left piece keeps the original start of the slice, and with it the transition.
  EXPECT_TRUE(out[0].transition);
  // A range that is not a number cuts nothing.
  EXPECT_EQ(ranges(takes::cut_source_range(std::vector<Slice>{s}, std::nan(""), 7000)), (R{{5000, 8000}}));
}

TEST(Takes, InsertingShowsInsertedMaterialOnce) {
  const std::vector<Slice> one = {src(0, 10000)};
  const std::vector<Slice> added = {src(2000, 3000)};
  // No index means the front. The inserted 2000 to 3000 is cut out of the existing slice, which
  // splits in two.
  EXPECT_EQ(ranges(takes::insert_after(one, std::nullopt, added)), (R{{2000, 3000}, {0, 2000}, {3000, 10000}}));
  // The slice at index 0 becomes two pieces, and the new one goes after both, not between them. An
  // index past the end, as in the next check, has the same effect here.
  EXPECT_EQ(ranges(takes::insert_after(one, 0, added)), (R{{0, 2000}, {3000, 10000}, {2000, 3000}}));
  EXPECT_EQ(ranges(takes::insert_after(one, 9, added)), (R{{0, 2000}, {3000, 10000}, {2000, 3000}}));
  const std::vector<Slice> other = {src(20000, 21000)};

  const std::vector<Slice> three = {src(0, 1000), src(2000, 3000), src(4000, 5000)};
  // The end index is exclusive, so slices 1 and 2 are replaced. An empty range, checked next,
  // inserts nothing.
  EXPECT_EQ(ranges(takes::replace_range(three, 1, 3, other)), (R{{0, 1000}, {20000, 21000}}));
  EXPECT_EQ(ranges(takes::replace_range(three, 2, 2, other)), ranges(three));
  EXPECT_EQ(ranges(takes::replace_slice(three, 0, other)), (R{{20000, 21000}, {2000, 3000}, {4000, 5000}}));
  EXPECT_EQ(ranges(takes::replace_slice(three, 3, other)), ranges(three));
}

TEST(Takes, ReplacingATakeAndDefaultSlices) {
  const std::vector<Slice> slices = {src(0, 1000), src(6000, 7000), src(2000, 3000), src(8000, 9000)};
  const std::vector<Slice> added = {src(9000, 12000)};
  // Both slices from 5000 to 9000 go, and the new material takes the place of the first of them,
  // not the end of the list.
  EXPECT_EQ(ranges(takes::replace_take(slices, take(2, 5000, 9000), added)),
            (R{{0, 1000}, {9000, 12000}, {2000, 3000}}));

  const std::vector<TakeSpan> list = {take(1, 0, 5000), take(2, 5000, 9000), take(3, 9000, 12000, 2),
                                      take(4, 12000, 12030)};
  // Take 3 appears where its original, take 2, would have been, and the 30 ms of take 4 are left
  // out.
  EXPECT_EQ(ranges(takes::default_slices(list)), (R{{0, 5000}, {9000, 12000}}));
  // A retake of a take that was never shown is simply appended.
  const std::vector<TakeSpan> orphan = {take(1, 0, 5000), take(3, 9000, 12000, 8)};
  EXPECT_EQ(ranges(takes::default_slices(orphan)), (R{{0, 5000}, {9000, 12000}}));
}

TEST(Takes, MoveAndRemove) {
  const std::vector<TakeSpan> list = {take(1, 0, 5000), take(2, 5000, 9000)};
  const std::vector<Slice> slices = {src(0, 1000), src(2000, 3000), slide(9, 2000), src(6000, 7000)};
  // A target past the end means the end, while a source index past the end, checked next, changes
  // nothing.
  EXPECT_EQ(ranges(takes::move_slice(slices, 0, 99)), (R{{2000, 3000}, {0, 0}, {6000, 7000}, {0, 1000}}));
  EXPECT_EQ(ranges(takes::move_slice(slices, 4, 0)), ranges(slices));
  // Runs: [0,1] of take 1, the slide, [6000, 7000] of take 2.
  EXPECT_EQ(ranges(takes::move_run(slices, list, 0, 1)), (R{{0, 0}, {0, 1000}, {2000, 3000}, {6000, 7000}}));
  // Run indices count groups, not slices: both slices of run 0 move together and keep their order.
  EXPECT_EQ(ranges(takes::move_run(slices, list, 0, 9)), (R{{0, 0}, {6000, 7000}, {0, 1000}, {2000, 3000}}));
  EXPECT_EQ(ranges(takes::move_run(slices, list, 2, 0)), (R{{6000, 7000}, {0, 1000}, {2000, 3000}, {0, 0}}));
  EXPECT_EQ(ranges(takes::move_run(slices, list, 3, 0)), ranges(slices));
  // Removing run 0 takes out two slices at once. There are three runs, so index 3 in the next
  // check is past the end.
  EXPECT_EQ(ranges(takes::remove_run(slices, list, 0)), (R{{0, 0}, {6000, 7000}}));
  EXPECT_EQ(ranges(takes::remove_run(slices, list, 3)), ranges(slices));
}

TEST(Takes, CutsBetweenNeighbours) {
  const std::vector<Slice> slices = {src(0, 1000), src(1000, 2000), src(5000, 6000), slide(1, 1000),
                                     hold_at(6000, 500)};
  const auto placed = timeline::placed_slices(slices);
  // 0..1000 runs on into 1000..2000; then a jump, a slide and the slide's end.
  std::vector<double> cuts;
  // Starts at 1 because each check needs the slice before. The times collected are timeline times:
  // the slices start at 0, 1000, 2000, 3000 and 4000.
  for (std::size_t i = 1; i < placed.size(); ++i) {
    if (timeline::is_cut_between(placed[i - 1], placed[i])) cuts.push_back(placed[i].start_ms);
  }
  // No cut at 1000, where the source runs on without a gap. The hold at 6000 matches the end of
  // the third slice, but the slide lies between them, so 4000 is a cut.
  EXPECT_EQ(cuts, (std::vector<double>{2000, 3000, 4000}));
}

}  // namespace
}  // namespace palvoro
