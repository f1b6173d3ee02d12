/*
 * Pins down how zoom items are read and written as JSON, brought into valid ranges, mapped from
 * source time to output time, and added where a recording has no zoom. The helper below builds the
 * items for the tests on times, and each test then compares exact results. No state is shared
 * between tests, so they can run in any order.
 */
#include "project/src/zooms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

// Times are in source milliseconds; the slide, disabled and instant fields keep their defaults
// unless a test sets them afterwards.
ZoomItem zoom(std::uint64_t id, double a, double b, double level = 2, ZoomMode mode = ZoomAuto{}) {
  ZoomItem z;
  z.id = id;
  z.source_start_ms = a;
  z.source_end_ms = b;
  z.level = level;
  z.mode = mode;
  return z;
}

// An item may come as an object or as an array of its eight fields in order. Writing leaves out
// false flags and a null slide, so the first case comes back shorter than it went in.
TEST(ZoomJson, FormsAndErrors) {
  struct Case {
    const char* json;
    const char* result;  // compact writing, or the error
  } cases[] = {
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "level": 2, "mode": {"type": "manual", "target": [0.25, 0.75]},
           "disabled": false, "instant": false, "slide": null})",
       R"({"id":1,"sourceStartMs":0.0,"sourceEndMs":100.0,"level":2.0,"mode":{"type":"manual","target":[0.25,0.75]}})"},
      {R"([1, 0, 100, 2, {"type": "followMouse", "extra": 1}, true, true, 4])",
       R"({"id":1,"sourceStartMs":0.0,"sourceEndMs":100.0,"level":2.0,"mode":{"type":"followMouse"},"disabled":true,)"
       R"("instant":true,"slide":4})"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "level": 2, "mode": {"type": "zoomIn"}})",
       "unknown variant `zoomIn`, expected one of `auto`, `followMouse`, `manual`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "level": 2, "mode": {}})", "missing field `type`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "level": 2, "mode": {"type": "manual"}})",
       "missing field `target`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "level": 2, "mode": {"type": "manual", "target": [1]}})",
       "invalid length 1, expected an array of length 2"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "mode": {"type": "auto"}})", "missing field `level`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 100, "level": 2, "mode": "auto"})",
       R"(invalid type: string "auto", expected internally tagged enum ZoomMode)"},
      {R"([1, 0, 100, 2])", "invalid length 4, expected struct ZoomItem with 8 elements"},
  };
  for (const auto& c : cases) {
    // The parse result is dereferenced unchecked, so each case must be well-formed JSON; the
    // errors compared here come from the conversion.
    auto z = json::from_value<ZoomItem>(*json::parse(c.json));
    EXPECT_EQ(z ? json::to_compact(*z) : z.error().to_string(), c.result) << c.json;
  }
}

// Reversed ends are swapped, a start below 0 becomes 0, and 50 to 80 grows to 50 to 150 because an
// item lasts at least 100 ms. Levels are held within 1 to 8.
TEST(Zooms, Normalisation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ZoomItem in;
    double start, end, level;
  } cases[] = {
      {zoom(1, 900, 100), 100, 900, 2}, {zoom(1, 50, 80), 50, 150, 2},   {zoom(1, -20, 500), 0, 500, 2},
      {zoom(1, 0, 500, 12), 0, 500, 8}, {zoom(1, 0, 500, 0.5), 0, 500, 1}, {zoom(1, nan, nan), 0, 100, 2},
      {zoom(1, 0, 500, nan), 0, 500, 2},  // a level that is not a number is never stored
  };
  for (const auto& c : cases) {
    auto out = zooms::normalized({c.in});
    // NaN never equals anything, itself included, so one left in the result would fail these
    // checks.
    EXPECT_EQ(out[0].source_start_ms, c.start);
    EXPECT_EQ(out[0].source_end_ms, c.end);
    EXPECT_EQ(out[0].level, c.level);
  }
  auto manual = zooms::normalized({zoom(1, 0, 500, 2, ZoomManual{{1.4, -0.2}})});
  EXPECT_EQ(std::get<ZoomManual>(manual[0].mode).target, (std::array<double, 2>{1, 0}));
  // Items are ordered by start, and equal starts by id: 9 starts at 50, then 2 comes before 5 at
  // 100.
  auto sorted = zooms::normalized({zoom(5, 100, 500), zoom(2, 100, 500), zoom(9, 50, 500)});
  EXPECT_EQ(sorted[0].id, 9u);
  EXPECT_EQ(sorted[1].id, 2u);
  EXPECT_EQ(sorted[2].id, 5u);
}

TEST(Zooms, OutputSpansOnSlidesAndRecording) {
  // In output time the first slice fills 0 to 10000, the slide 10000 to 13000 and the last slice
  // 13000 to 14000.
  std::vector<Slice> slices = {Slice::source(0, 10000), Slice::source(0, 0), Slice::source(20000, 21000)};
  slices[1].slide = SlideRef{7, 3000, false};
  // Times on a slide count from the slide's own start, so -200 to 5000 is cut to its 3000 ms.
  auto on_slide = zoom(1, -200, 5000);
  on_slide.slide = 7;
  EXPECT_EQ(ZoomItem::slide_span(on_slide, slices), (TimeRange{10000, 13000}));
  auto past_end = zoom(2, 3500, 4000);
  past_end.slide = 7;
  EXPECT_FALSE(ZoomItem::slide_span(past_end, slices));
  auto gone = zoom(3, 0, 500);
  gone.slide = 8;
  auto barely = zoom(4, 0, 500, 1.0000000005);
  auto disabled = zoom(5, 0, 500);
  disabled.disabled = true;
  // Source 9000 to 20500 gives one span in each recording slice and none over the slide between
  // them.
  auto across = zoom(6, 9000, 20500, 3);
  auto spans = zooms::output_spans(std::vector<ZoomItem>{on_slide, past_end, gone, barely, disabled, across}, slices);
  EXPECT_EQ(spans, (std::vector<ZoomSpan>{{10000, 13000, 2}, {9000, 10000, 3}, {13000, 13500, 3}}));
}

TEST(Zooms, FillGaps) {
  // The second slice is 99 ms long, just under the minimum length, and gets no item.
  const std::vector<Slice> slices = {Slice::source(0, 10000), Slice::source(10099, 10198)};
  std::vector<ZoomItem> list = {zoom(1, 2000, 3000), zoom(2, 5000, 6000, 1.0000000005)};
  std::uint64_t next = 3;
  zooms::fill_gaps(list, next, slices, 1.5);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(next, 5u);
  EXPECT_EQ(list[0].id, 3u);
  EXPECT_EQ(list[0].source_start_ms, 0);
  EXPECT_EQ(list[0].source_end_ms, 2000);
  EXPECT_EQ(list[0].mode, ZoomMode(ZoomFollowMouse{}));
  EXPECT_EQ(list[0].level, 1.5);
  EXPECT_EQ(list[2].id, 4u);
  EXPECT_EQ(list[2].source_start_ms, 3000);
  EXPECT_EQ(list[2].source_end_ms, 10000);  // the inactive item does not keep its stretch from being filled
}

}  // namespace
}  // namespace palvoro
