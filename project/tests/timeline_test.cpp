/*
 * Checks slices from their JSON form, through the mapping between source and output time, to the
 * edits that split, cut, trim and join them. Slices play in list order, so a slice's output
 * position is the sum of the lengths before it: source length times time_scale, or the stored
 * length for a slide or hold. The mapping tests use short lists that can be worked out by hand,
 * then compare the layout's lookup with a plain walk over 2,000 slices. Edits return a new list,
 * so one input can serve several calls.
 */
#include "project/src/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "project/src/slice_edits.h"

namespace palvoro {
namespace {

// The scale is output time per source time: at 2, 1000 ms of recording play for 2000 ms.
Slice src(double a, double b, double scale = 1) {
  Slice s = Slice::source(a, b);
  s.time_scale = scale;
  return s;
}
// A slide has an empty source range at `at` and takes its output length from the reference.
// Because start equals end, no source time falls inside it.
Slice slide(std::uint64_t id, double len, double at = 0) {
  Slice s = Slice::source(at, at);
  s.slide = SlideRef{id, len, false};
  return s;
}
// Built like a slide but with the hold flag set, so it freezes the recording at `at` for `len` ms
// instead of showing a slide.
Slice hold(std::uint64_t id, double at, double len) {
  Slice s = Slice::source(at, at);
  s.slide = SlideRef{id, len, true};
  return s;
}

// The parse result is dereferenced unchecked, so the text has to be valid JSON; the errors
// reported here come from turning the value into a slice.
std::string read_error(const std::string& text) {
  auto r = json::from_value<Slice>(*json::parse(text));
  return r ? "ok" : r.error().to_string();
}

// Use it for inputs only: NaN is unequal to itself, so as an expected value it would fail even
// when the result is NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The messages are compared word for word. An array gives the fields in order and may stop after
// the three required ones, but not run past all 11. A field with an unknown name is skipped
// whatever it holds, as `comment` shows.
TEST(SliceJson, ReadingRules) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1})", "ok"},
      {R"({"sourceEndMs": 5, "timeScale": 1})", "missing field `sourceStartMs`"},
      {R"({"sourceStartMs": 0, "timeScale": 1})", "missing field `sourceEndMs`"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5})", "missing field `timeScale`"},
      {R"([0, 5, 1])", "ok"},
      {R"([0, 5])", "invalid length 2, expected struct Slice with 11 elements"},
      {R"([0, 5, 1, false, false, null, 1, 1, 1, null, null, 7])", "invalid length 12, expected fewer elements in array"},
      {R"("slice")", R"(invalid type: string "slice", expected struct Slice)"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "cursorStyle": "neon"})",
       "unknown variant `neon`, expected one of `signature`, `classic`, `light`, `soft`, `dot`, `glass`, `comet`, "
       "`spotlight`, `line`, `print`, `loupe`, `laser`, `play`, `sketch`, `pixel`"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "slide": {"lenMs": 4}})", "missing field `id`"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "slide": {"id": -1, "lenMs": 4}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "transition": {"ms": 600}})", "missing field `move`"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "transition": {"move": "wipe", "ms": 600}})",
       "unknown variant `wipe`, expected one of `cut`, `dissolve`, `fade`, `float`, `push`, `slideOver`, `zoom`, `zoomThrough`"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "comment": [1, {"x": 2}]})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.json), c.message) << c.json;
}

// A value counts as default when it is close enough: deviceVolume 1.0000000000001 is left out like
// 1.0. Old names are accepted on reading but not written again, so `halo` comes out as `dot` and
// `push` as `slideOver`.
TEST(SliceJson, DefaultsAreLeftOutAndAliasesAreWrittenInTheirOwnName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "volume": 1.0, "hideCursor": false, "slide": null,
           "transition": null, "cursorStyle": null})",
       R"({"sourceStartMs":0.0,"sourceEndMs":5.0,"timeScale":1.0})"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "volume": 0.5, "deviceVolume": 1.0000000000001})",
       R"({"sourceStartMs":0.0,"sourceEndMs":5.0,"timeScale":1.0,"volume":0.5})"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "cursorStyle": "halo"})",
       R"({"sourceStartMs":0.0,"sourceEndMs":5.0,"timeScale":1.0,"cursorStyle":"dot"})"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "cursorStyle": {"pixel": null}})",
       R"({"sourceStartMs":0.0,"sourceEndMs":5.0,"timeScale":1.0,"cursorStyle":"pixel"})"},
      {R"({"sourceStartMs": 3, "sourceEndMs": 3, "timeScale": 1, "slide": {"id": 4, "lenMs": 2000, "hold": false},
           "transition": {"move": "dissolve", "ms": 700}})",
       R"({"sourceStartMs":3.0,"sourceEndMs":3.0,"timeScale":1.0,"slide":{"id":4,"lenMs":2000.0},)"
       R"("transition":{"move":"fade","ms":700.0}})"},
      {R"({"sourceStartMs": 3, "sourceEndMs": 3, "timeScale": 1, "slide": [4, 2000, true],
           "transition": {"move": "push", "ms": 50}})",
       R"({"sourceStartMs":3.0,"sourceEndMs":3.0,"timeScale":1.0,"slide":{"id":4,"lenMs":2000.0,"hold":true},)"
       R"("transition":{"move":"slideOver","ms":50.0}})"},
      {R"({"sourceStartMs": 0, "sourceEndMs": 5, "timeScale": 1, "transition": {"move": "zoom", "ms": 600}})",
       R"({"sourceStartMs":0.0,"sourceEndMs":5.0,"timeScale":1.0,"transition":{"move":"zoomThrough","ms":600.0}})"},
  };
  for (const auto& c : cases) {
    auto s = json::from_value<Slice>(*json::parse(c.in));
    ASSERT_TRUE(s) << c.in << ": " << s.error().to_string();
    EXPECT_EQ(json::to_compact(*s), c.out) << c.in;
    // Reading the written text back has to give the same output again, so saving a second time
    // changes nothing. The pretty form is used here so that both writers are covered.
    auto back = json::from_text<Slice>(json::to_pretty(*s));
    ASSERT_TRUE(back);
    EXPECT_EQ(json::to_compact(*back), c.out);
  }
}

// Unlike the flags of a slice, `starred` is written even when false; a name that isn't set is left
// out.
TEST(SliceJson, TakeLabels) {
  auto t = json::from_value<TakeLabel>(*json::parse(R"({"id": 3})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(json::to_compact(*t), R"({"id":3,"starred":false})");
  t = json::from_value<TakeLabel>(*json::parse(R"([3, "Intro", true])"));
  ASSERT_TRUE(t);
  EXPECT_EQ(json::to_compact(*t), R"({"id":3,"name":"Intro","starred":true})");
  EXPECT_EQ(json::from_value<TakeLabel>(*json::parse(R"({"name": "x"})")).error().to_string(), "missing field `id`");
}

// Finite lengths are held between 200 and 2000 ms. Anything that isn't finite becomes 600, so
// infinity gives the fallback and not the upper bound.
TEST(Transitions, LengthIsBoundedOnlyWhenMade) {
  struct Case {
    double in, out;
  } cases[] = {{150, 200}, {5000, 2000}, {200, 200}, {2000, 2000}, {kNaN, 600},
               {std::numeric_limits<double>::infinity(), 600}};
  for (const auto& c : cases) {
    auto t = Transition::make(Move::Fade, c.in);
    EXPECT_EQ(t.ms, c.out) << c.in;
    EXPECT_EQ(t.move, Move::Fade);
  }
  // Reading keeps a length of 50 that make would raise to 200, so code that uses a stored
  // transition can't rely on the bounds.
  auto read = json::from_value<Transition>(*json::parse(R"({"move": "fade", "ms": 50})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ms, 50);
}

// [0, 1000) at scale 1, [5000, 6000) at scale 2: total 3000.
const std::vector<Slice> kTwo = {src(0, 1000), src(5000, 6000, 2)};
// The same with a 2000 ms hold at source 4000 between them.
const std::vector<Slice> kWithHold = {src(0, 1000), hold(9, 4000, 2000), src(5000, 6000, 2)};

// Lookups that may have no answer return nothing on an empty list, while those that promise a
// number return 0. The anchor falls back to 0 as well, whatever time was asked for.
TEST(TimeMapping, EmptyList) {
  const std::vector<Slice> none;
  EXPECT_EQ(timeline::total_ms(none), 0);
  EXPECT_FALSE(timeline::slice_index_at(none, 0));
  EXPECT_FALSE(timeline::output_to_source_ms(none, 0));
  EXPECT_FALSE(timeline::shows_recording_at(none, 0));
  EXPECT_FALSE(timeline::source_ms_near(none, 0));
  EXPECT_FALSE(timeline::try_source_to_output_ms(none, 0));
  EXPECT_FALSE(timeline::slide_ref_at(none, 0));
  EXPECT_EQ(timeline::source_to_output_ms(none, 10), 0);
  EXPECT_EQ(timeline::source_to_output_ms_or_next(none, 10), 0);
  EXPECT_EQ(timeline::anchor_at(none, 500), (TimelineAnchor{std::nullopt, 0}));
}

// The second slice starts at output 1000 and is stretched by 2, so output 2000 lies 1000 ms into
// it, which is 500 ms of source: 5000 + 500 = 5500. The exact end is accepted so that a playhead
// resting there still has a source time; anything beyond it has none.
TEST(TimeMapping, OutputToSourceAcrossACutAndATimeScale) {
  EXPECT_EQ(timeline::total_ms(kTwo), 3000);
  struct Case {
    double t;
    std::optional<double> source;
  } cases[] = {
      {0, 0},      {999, 999},        {1000, 5000} /* a boundary belongs to the slice starting there */,
      {2000, 5500}, {3000, 6000} /* the exact end */, {3000.01, std::nullopt}, {-1, std::nullopt},
      {kNaN, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(timeline::output_to_source_ms(kTwo, c.t), c.source) << c.t;
}

// The three lookups differ for source times that were cut out: the first gives nothing, the second
// falls back to the material before and the third goes on to the material after. At 3000 both
// fallbacks give 1000, because the two slices touch on the output. Times outside the recording
// shown are held to 0 and 3000.
TEST(TimeMapping, SourceToOutput) {
  struct Case {
    double s;
    std::optional<double> tried;
    double always;
    double or_next;
  } cases[] = {
      {0, 0, 0, 0},
      {500, 500, 500, 500},
      {3000, std::nullopt, 1000, 1000},  // cut out: where the material before ends / where the next begins
      {5000, 1000, 1000, 1000},
      {5500, 2000, 2000, 2000},
      {6000, 3000, 3000, 3000},  // the exact end of the last source slice
      {7000, std::nullopt, 3000, 3000},
      {-5, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeline::try_source_to_output_ms(kTwo, c.s), c.tried) << c.s;
    EXPECT_EQ(timeline::source_to_output_ms(kTwo, c.s), c.always) << c.s;
    EXPECT_EQ(timeline::source_to_output_ms_or_next(kTwo, c.s), c.or_next) << c.s;
  }
}

// The hold covers output 1000 to 3000 and the last slice 3000 to 5000. Plain mapping finds no
// source time inside a hold, but the picture on screen is the recording at 4000 - 1 = 3999.
TEST(TimeMapping, HoldsShowTheFrameBeforeTheirSourceTime) {
  EXPECT_EQ(timeline::total_ms(kWithHold), 5000);
  EXPECT_FALSE(timeline::output_to_source_ms(kWithHold, 1500));
  EXPECT_EQ(timeline::shows_recording_at(kWithHold, 1500), 3999);
  // The nearest recorded material is looked for backwards first: the slice before the hold ends at
  // 1000, and its last millisecond is 999.
  EXPECT_EQ(timeline::source_ms_near(kWithHold, 1500), 999);
  // A hold's source time maps to where the hold ends, so playback from there goes on with the
  // recording and doesn't sit through the freeze.
  EXPECT_EQ(timeline::try_source_to_output_ms(kWithHold, 4000), 3000);
  EXPECT_EQ(timeline::source_to_output_ms(kWithHold, 4000), 3000);
  // Source 5000 to 5500 plays at output 3000 to 4000. With the hold's own 1000 to 3000 counted in,
  // the two touch and become one range; the second call leaves the hold out.
  EXPECT_EQ(timeline::output_ranges(kWithHold, 3500, 5500), (std::vector<TimeRange>{{1000, 4000}}));
  EXPECT_EQ(timeline::source_output_ranges(kWithHold, 3500, 5500), (std::vector<TimeRange>{{3000, 4000}}));
  auto h = timeline::slide_ref_at(kWithHold, 1000);
  ASSERT_TRUE(h && h->ref.hold);
  EXPECT_EQ(h->start, 1000);
  EXPECT_EQ(h->end, 3000);
  EXPECT_FALSE(timeline::slide_at(kWithHold, 1000));
  // Inside a hold or slide the anchor is its id and the offset into it: 1500 - 1000 = 500. Past
  // the end it is the source time 1 ms of output before the end, and at scale 2 that is half a
  // millisecond of source, 5999.5.
  EXPECT_EQ(timeline::anchor_at(kWithHold, 1500), (TimelineAnchor{9, 500}));
  EXPECT_EQ(timeline::anchor_at(kWithHold, 99999), (TimelineAnchor{std::nullopt, 5999.5}));
  // A hold frozen at 0 shows frame 0, never before.
  const std::vector<Slice> at_zero = {hold(1, 0, 500), src(0, 100)};
  EXPECT_EQ(timeline::shows_recording_at(at_zero, 10), 0);
}

// On the output the first slide covers 0 to 2000, the recording 2000 to 3000 and the second slide
// 3000 to 4000. With no recording before the first slide, the nearest source time has to be found
// forwards; for the second slide it is found backwards.
TEST(TimeMapping, SlidesTakeNoSourceTime) {
  const std::vector<Slice> s = {slide(4, 2000), src(1000, 2000), slide(5, 1000, 2000)};
  EXPECT_FALSE(timeline::output_to_source_ms(s, 500));
  EXPECT_EQ(timeline::source_ms_near(s, 500), 1000);  // forwards to the first recorded material
  EXPECT_EQ(timeline::source_ms_near(s, 3500), 1999);
  EXPECT_EQ(timeline::slide_span(s, 5), (TimeRange{3000, 4000}));
  EXPECT_EQ(timeline::slide_ref_at(s, 4000.0000001)->ref.id, 5u);  // the end of the last slice, within 1e-6
  EXPECT_FALSE(timeline::slide_ref_at(s, 2500));
  EXPECT_EQ(timeline::anchor_at(s, 2500), (TimelineAnchor{std::nullopt, 1500}));
  auto placed = timeline::placed_slices(s);
  EXPECT_TRUE(timeline::is_cut_between(placed[0], placed[1]));
  // A hold frozen exactly where one slice ends and the next begins doesn't interrupt the
  // recording, so neither of its edges counts as a cut.
  const std::vector<Slice> continuous = {src(0, 1000), hold(1, 1000, 500), src(1000, 2000)};
  placed = timeline::placed_slices(continuous);
  EXPECT_FALSE(timeline::is_cut_between(placed[0], placed[1]));
  EXPECT_FALSE(timeline::is_cut_between(placed[1], placed[2]));
}

// The layout searches by halving when the kept stretches run forward and
// walks the list otherwise; both must give the answers of the plain walk.
TEST(TimeMapping, ReorderedStretchesAnswerAsTheWalkDoes) {
  // On the output these cover 0 to 1000, 1000 to 1500, 1500 to 2500 and 2500 to 5000. Source 500
  // lies in the second and fourth and is also the hold's time, so it shows which match each lookup
  // prefers.
  const std::vector<Slice> reordered = {src(5000, 6000), src(0, 1000, 0.5), hold(3, 500, 1000), src(500, 3000)};
  // The first slice in list order that contains the time wins: 1000 + 500 * 0.5 = 1250.
  EXPECT_EQ(timeline::try_source_to_output_ms(reordered, 500), 1250);
  EXPECT_EQ(timeline::source_to_output_ms(reordered, 500), 2500);  // the hold at 500 wins
  EXPECT_EQ(timeline::source_to_output_ms(reordered, 4000), 5000);      // where [500, 3000) ends
  EXPECT_EQ(timeline::source_to_output_ms_or_next(reordered, 4000), 0);  // [5000, 6000) starts at 0
  // The hold and the stretch after it touch on the output and merge.
  EXPECT_EQ(timeline::output_ranges(reordered, 0, 700), (std::vector<TimeRange>{{1000, 1350}, {1500, 2700}}));
  // A range kept twice plays at its first place.
  const std::vector<Slice> twice = {src(0, 1000), src(0, 1000)};
  // A single lookup stops at the first copy, while the ranges cover both; the copies touch at 1000
  // and come back as one range.
  EXPECT_EQ(timeline::try_source_to_output_ms(twice, 500), 500);
  EXPECT_EQ(timeline::output_ranges(twice, 0, 1000), (std::vector<TimeRange>{{0, 2000}}));
}

TEST(TimeMapping, LayoutAgreesWithThePlainWalkOnALongList) {
  // 2,000 slices: forward stretches with holds and slides between them.
  std::vector<Slice> forward;
  // Slices start 1000 ms of source apart but keep at most 800 ms, so there are gaps between them
  // for the lookups to fall into.
  for (int i = 0; i < 2000; ++i) {
    double a = i * 1000.0;
    if (i % 7 == 3) {
      forward.push_back(hold(100000 + i, a, 400));
    } else if (i % 11 == 5) {
      forward.push_back(slide(200000 + i, 1500, a));
    } else {
      forward.push_back(src(a, a + 800, i % 3 == 0 ? 0.5 : 1.5));
    }
  }
  // The same slices with two swapped so that the index cannot be used.
  std::vector<Slice> shuffled = forward;
  // Slot 10 now holds source 1500000, ahead of slot 11 at 11000, so the source times no longer run
  // forward.
  std::swap(shuffled[10], shuffled[1500]);
  for (const auto* list : {&forward, &shuffled}) {
    timeline::Layout layout(*list);
    auto placed = layout.placed();
    // The step is 62.5 ms short of the 1000 ms spacing, so the samples drift through the slices
    // and their gaps. They begin before the first slice and run on past the last.
    for (double s = -100; s < 2000500; s += 937.5) {
      // The plain walk of the first matching slice.
      std::optional<double> walk;
      // The test is half-open, so slides and holds, whose source range is empty, can't match here.
      for (const auto& p : placed) {
        if (p.slice.source_start_ms <= s && s < p.slice.source_end_ms) {
          walk = p.start_ms + (s - p.slice.source_start_ms) * p.slice.time_scale;
          break;
        }
      }
      auto got = layout.try_source_to_output_ms(s);
      if (walk) {
        // The comparison is exact, so the layout has to compute the position with the same
        // arithmetic as the walk; a rounding difference in the last bit would fail.
        EXPECT_EQ(got, walk) << s;
      }
      if (!walk && got) {
        // Only the end of the last source slice or a hold's source time maps without a match.
        EXPECT_TRUE(std::any_of(list->begin(), list->end(), [&](const Slice& x) {
          return x.source_end_ms == s || (x.is_hold() && std::abs(x.source_start_ms - s) < 1e-6);
        })) << s;
      }
    }
    // Output has no gaps, so any time from 0 up to the total must fall in a slice. Start is
    // included and end is not, which gives a boundary to the later slice.
    for (double t = 0; t < layout.total_ms(); t += 1234.5) {
      auto i = layout.slice_index_at(t);
      ASSERT_TRUE(i) << t;
      EXPECT_LE(layout.start_of(*i), t);
      EXPECT_LT(t, layout.end_of(*i));
    }
  }
}

// A split that would leave less than 50 ms on either side changes nothing: at 30 and 3970 one
// piece would be 30 ms long. Exactly 50 is allowed.
TEST(Split, KeepsFiftyMillisecondsOnEachSide) {
  Slice with_transition = src(1000, 5000);
  with_transition.transition = Transition{Move::Fade, 600};
  const std::vector<Slice> one = {with_transition};
  struct Case {
    double t;
    std::size_t count;
  } cases[] = {{30, 1}, {3970, 1}, {50, 2}, {2000, 2}, {-1, 1}, {4000, 1}};
  for (const auto& c : cases) EXPECT_EQ(timeline::split_at(one, c.t).size(), c.count) << c.t;
  // Output 2000 lies 2000 ms into a slice that starts at source 1000, hence the split at 3000. The
  // transition stays with the first half, since the second carries straight on from it.
  auto split = timeline::split_at(one, 2000);
  EXPECT_EQ(split[0].source_end_ms, 3000);
  EXPECT_EQ(split[0].transition, with_transition.transition);
  EXPECT_EQ(split[1].source_start_ms, 3000);
  EXPECT_EQ(split[1].source_end_ms, 5000);
  EXPECT_FALSE(split[1].transition);
  // A split on a slide leaves the list alone.
  const std::vector<Slice> on_slide = {slide(1, 3000)};
  EXPECT_EQ(timeline::split_at(on_slide, 1500), on_slide);
  // Joining the halves gives the slice back.
  EXPECT_EQ(timeline::join_next(split, 0), one);
}

TEST(SliceEdits, InsertHold) {
  const std::vector<Slice> ten = {src(0, 10000)};
  // A point inside a slice splits it, and the hold goes between the halves at index 1, frozen at
  // the source time of the split.
  auto mid = timeline::insert_hold(ten, 4000, 7, 2000);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->index, 1u);
  ASSERT_EQ(mid->slices.size(), 3u);
  EXPECT_EQ(mid->slices[0].source_end_ms, 4000);
  EXPECT_EQ(mid->slices[1], hold(7, 4000, 2000));
  EXPECT_EQ(mid->slices[2].source_start_ms, 4000);

  // 30 ms after a slice's start snaps to that start.
  const std::vector<Slice> two = {src(0, 1000), src(2000, 3000)};
  auto snapped = timeline::insert_hold(two, 1030, 7, 500);
  ASSERT_TRUE(snapped);
  EXPECT_EQ(snapped->index, 1u);
  EXPECT_EQ(snapped->slices[1].source_start_ms, 1000);  // frozen at the end of the slice before
  const std::vector<Slice> after_slide = {slide(1, 1000), src(2000, 3000)};
  snapped = timeline::insert_hold(after_slide, 1030, 7, 500);
  ASSERT_TRUE(snapped);
  EXPECT_EQ(snapped->slices[1].source_start_ms, 2000);  // the slice's own start

  EXPECT_FALSE(timeline::insert_hold(std::vector<Slice>{}, 0, 7, 500));
  // With slides on both sides there is no recorded frame to freeze, so nothing is inserted.
  EXPECT_FALSE(timeline::insert_hold(std::vector<Slice>{slide(1, 1000), slide(2, 1000)}, 1000, 7, 500));
  // Lists that never went through the repair do not crash it.
  EXPECT_FALSE(timeline::insert_hold(std::vector<Slice>{src(0, kNaN)}, 10, 7, 500));

  // Lengths are held between 250 and 60000 ms, and NaN gives 3000.
  struct Len {
    double in, out;
  } lengths[] = {{10, 250}, {90000, 60000}, {kNaN, 3000}, {1200, 1200}};
  for (const auto& l : lengths) EXPECT_EQ(timeline::hold_length(l.in), l.out) << l.in;
}

// The slice keeps at least 50 ms, and that rule beats the limits: with a largest end of 1010 the
// end still goes to 1050. When the limit is NaN the edge may move inwards but not past where it is
// now, so 9000 leaves the end at 5000. A NaN target leaves the slice alone.
TEST(SliceEdits, TrimEdge) {
  const std::vector<Slice> one = {src(1000, 5000)};
  struct Case {
    bool end_edge;
    double ms, min_start, max_end;
    double start, end;
  } cases[] = {
      {true, 1020, 0, 6000, 1000, 1050},  {true, 9000, 0, 6000, 1000, 6000},  {true, 9000, 0, 1010, 1000, 1050},
      {true, 1020, 0, 1010, 1000, 1050},  {false, 0, 500, 0, 500, 5000},      {false, 4990, 0, 0, 4950, 5000},
      {true, 3000, 0, kNaN, 1000, 3000},  {true, 9000, 0, kNaN, 1000, 5000},  {false, 2000, kNaN, 0, 2000, 5000},
      {false, 0, kNaN, 0, 1000, 5000},    {true, kNaN, 0, 6000, 1000, 5000},
  };
  for (const auto& c : cases) {
    // Only the limit for the edge being moved applies: the start cases pass a largest end of 0
    // without effect.
    auto out = timeline::trim_edge(one, 0, c.end_edge, c.ms, c.min_start, c.max_end);
    EXPECT_EQ(out[0].source_start_ms, c.start) << c.ms;
    EXPECT_EQ(out[0].source_end_ms, c.end) << c.ms;
  }
  EXPECT_EQ(timeline::trim_edge(std::vector<Slice>{slide(1, 2000)}, 0, true, 10, 0, 100)[0], slide(1, 2000));
}

TEST(SliceEdits, CutRange) {
  Slice with_transition = src(0, 3000);
  with_transition.transition = Transition{Move::Cut, 300};
  // The bounds may come in either order. The part before the cut keeps the transition and the part
  // after it gets none.
  auto cut = timeline::cut_range(std::vector<Slice>{with_transition}, 1500, 500);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].source_end_ms, 500);
  EXPECT_TRUE(cut[0].transition);
  EXPECT_EQ(cut[1].source_start_ms, 1500);
  EXPECT_FALSE(cut[1].transition);
  // The 20 ms left over are too short to keep as a slice, so a cut can empty the list.
  EXPECT_TRUE(timeline::cut_range(std::vector<Slice>{src(0, 3000)}, 0, 2980).empty());
  // Scaled slices cut in output time.
  cut = timeline::cut_range(std::vector<Slice>{src(0, 2000, 2)}, 1000, 3000);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].source_end_ms, 500);
  EXPECT_EQ(cut[1].source_start_ms, 1500);
  // The middle 400 ms of a 1200 ms slide drops it; of a hold keeps 800 ms.
  EXPECT_TRUE(timeline::cut_range(std::vector<Slice>{slide(1, 1200)}, 400, 800).empty());
  cut = timeline::cut_range(std::vector<Slice>{hold(1, 0, 1200)}, 400, 800);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].slide->len_ms, 800);
}

// Joining takes in the gap, so material cut from 1000 to 3000 comes back. That is refused when
// another slice already shows part of the gap, which would then play twice. Speed, volume and
// source order have to fit, and the last slice has no neighbour to join.
TEST(SliceEdits, JoinNeedsMatchingNeighboursAndAnUnusedGap) {
  const std::vector<Slice> gap = {src(0, 1000), src(3000, 4000)};
  auto joined = timeline::join_next(gap, 0);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, (std::vector<Slice>{src(0, 4000)}));
  const std::vector<Slice> gap_used = {src(0, 1000), src(3000, 4000), src(1500, 2000)};
  EXPECT_FALSE(timeline::join_next(gap_used, 0));
  EXPECT_FALSE(timeline::join_next(std::vector<Slice>{src(0, 1000), src(1000, 2000, 2)}, 0));
  EXPECT_FALSE(timeline::join_next(std::vector<Slice>{src(2000, 3000), src(0, 1000)}, 0));
  EXPECT_FALSE(timeline::join_next(std::vector<Slice>{src(0, 1000), slide(1, 1000)}, 0));
  EXPECT_FALSE(timeline::join_next(gap, 1));
  auto louder = gap;
  louder[1].volume = 1.5;
  EXPECT_FALSE(timeline::join_next(louder, 0));
}

TEST(SliceEdits, SpeedVolumeAndPointer) {
  const std::vector<Slice> list = {src(0, 1000), hold(1, 0, 500)};
  // Speed is the inverse of time_scale and is held between 0.1 and 24, so 100 gives 1/24 and 0
  // gives 10. Holds and indices outside the list are left alone.
  EXPECT_DOUBLE_EQ(timeline::set_speed(list, 0, 100)[0].time_scale, 1.0 / 24);
  EXPECT_DOUBLE_EQ(timeline::set_speed(list, 0, 0)[0].time_scale, 10);
  EXPECT_EQ(timeline::set_speed(list, 1, 2), list);
  EXPECT_EQ(timeline::set_speed(list, 9, 2), list);
  // Index 5 is outside the list of two and has to be ignored.
  const std::size_t both[] = {0, 1, 5};
  struct Case {
    double in, out;
  } volumes[] = {{3, 2}, {-1, 0}, {kNaN, 1}, {0.25, 0.25}};
  // Volume is held between 0 and 2, with NaN becoming 1. Setting the system sound reaches holds
  // too and leaves the slice's other volume untouched.
  for (const auto& v : volumes) {
    auto out = timeline::set_volume(list, both, SliceSound::System, v.in);
    EXPECT_EQ(out[0].system_volume, v.out);
    EXPECT_EQ(out[1].system_volume, v.out);
    EXPECT_EQ(out[0].volume, 1);
  }
  auto flags = timeline::set_cursor_flags(list, 1, true, true);
  EXPECT_TRUE(flags[1].hide_cursor && flags[1].disable_cursor_smoothing);
  auto styled = timeline::set_cursor_style(list, both, SliceCursorStyle::Comet);
  EXPECT_EQ(styled[0].cursor_style, SliceCursorStyle::Comet);
  // Passing no style clears the override, which brings back the original list exactly.
  EXPECT_EQ(timeline::set_cursor_style(styled, both, std::nullopt), list);
}

}  // namespace
}  // namespace palvoro
