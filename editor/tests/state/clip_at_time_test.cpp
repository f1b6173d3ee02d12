// The run of clips that recording a part again replaces: consecutive clips
// of one take form one run, a slide stands alone and has nothing to record.

#include <gtest/gtest.h>

#include "editor/src/state/editor_state.h"

namespace palvoro {
namespace {

TEST(ClipAtTime, TheRunOfOneTakeHoldingTheSlice) {
  // Take 0 cut in two, a slide, then take 1.
  Project p = Project::create("/nonexistent/recording", 6000, {});
  Slice slide;
  slide.slide = SlideRef{7, 2000, false};
  p.slices = {Slice::source(0, 900), Slice::source(1100, 2000), slide, Slice::source(2000, 4000)};
  p.slides = {SlideItem::new_default(SlideStartKind::Points, 7)};
  LoadedRecording r;
  r.duration_s = 6;
  r.session_ranges = {{0, 0, 2000}, {1, 2000, 4000}};
  EditorState s = EditorState::make(std::move(p), std::move(r), Style::defaults(), "/nonexistent/demo.palvoro");

  struct Case {
    std::size_t slice;
    bool found;
    std::uint64_t take;
    std::size_t first, count;
  };
  const Case cases[] = {{0, true, 0, 0, 2}, {1, true, 0, 0, 2}, {2, false, 0, 0, 0},
                        {3, true, 1, 3, 1}, {4, false, 0, 0, 0}, {99, false, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slice);
    const auto run = s.clip_at_time(c.slice);
    ASSERT_EQ(run.has_value(), c.found);
    if (!run) continue;
    EXPECT_EQ(run->take_id, c.take);
    EXPECT_EQ(run->first, c.first);
    EXPECT_EQ(run->count, c.count);
  }
}

}  // namespace
}  // namespace palvoro
