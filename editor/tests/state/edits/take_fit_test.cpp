// Fitting a recorded take to its end: cut at the bound, or, when the person
// kept talking 250 ms or more past it, a held frame as long as the overrun
// at the bound and the whole take kept; page waits lengthen their pages.

#include "editor/src/state/edits/take_fit.h"

#include <gtest/gtest.h>

namespace palvoro::takes {
namespace {

std::vector<Slice> edit() {
  Slice page = Slice::source(0, 0);
  page.slide = SlideRef{7, 3000, false};
  return {Slice::source(0, 5000), page};  // the page from 5 s to 8 s
}

TEST(TakeFit, CutAtTheBoundOrHoldTheFrameForTheOverrun) {
  struct Case {
    const char* name;
    double start, length;
    std::optional<double> bound;
    bool stretch;
    double want_length, want_total;  // the total of the slices placed on
    bool new_slices;
  };
  const Case cases[] = {
      {"no bound keeps the take", 1000, 9000, std::nullopt, true, 9000, 8000, false},
      {"within the bound", 1000, 3000, 5000, true, 3000, 8000, false},
      {"249 ms past is cut", 1000, 4249, 5000, true, 4000, 8000, false},
      {"250 ms past holds the frame", 1000, 4250, 5000, true, 4250, 8250, true},
      {"no talking after the end is cut", 1000, 5000, 5000, false, 4000, 8000, false},
      {"started after the bound", 6000, 1000, 5000, false, 0, 8000, false},
      {"a negative length", 1000, -20, 5000, true, 0, 8000, false},
  };
  const std::vector<Slice> slices = edit();
  for (const Case& c : cases) {
    const FittedTake got = fit_take_to_end(slices, 99, c.start, c.length, c.bound, c.stretch, {});
    EXPECT_DOUBLE_EQ(got.length_ms, c.want_length) << c.name;
    EXPECT_EQ(got.slices.has_value(), c.new_slices) << c.name;
    EXPECT_DOUBLE_EQ(timeline::total_ms(got.slices ? *got.slices : slices), c.want_total) << c.name;
    if (got.slices) {
      // The held frame sits at the bound, between the recording and the page.
      ASSERT_EQ(got.slices->size(), 3u) << c.name;
      ASSERT_TRUE((*got.slices)[1].slide) << c.name;
      EXPECT_TRUE((*got.slices)[1].slide->hold) << c.name;
      EXPECT_EQ((*got.slices)[1].slide->id, 99u) << c.name;
    }
  }
}

TEST(TakeFit, PageWaitsLengthenTheirPagesBeforeTheTakeIsFitted) {
  const std::vector<Slice> slices = edit();
  const slides::SlideExtra waited[] = {{7, 1500}};
  const FittedTake got = fit_take_to_end(slices, 99, 5000, 4600, 9500, true, waited);
  ASSERT_TRUE(got.slices);
  EXPECT_DOUBLE_EQ(timeline::total_ms(*got.slices), 9500);
  EXPECT_DOUBLE_EQ((*got.slices)[1].slide->len_ms, 4500);
  EXPECT_DOUBLE_EQ(got.length_ms, 4500) << "100 ms past the lengthened page is cut";

  const slides::SlideExtra unknown[] = {{8, 1500}};
  EXPECT_FALSE(fit_take_to_end(slices, 99, 5000, 1000, 9500, true, unknown).slices)
      << "a wait on no slide of the edit changes nothing";
}

}  // namespace
}  // namespace palvoro::takes
