// The step numbers the editor shows for numbered Split slides come from a
// cache counted once per edit counter: they match a fresh count after every
// kind of change (clips moved, a sequence changed, undo, redo), and asking
// again without a change counts nothing.
#include "editor/src/slides/step_numbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/change.h"
#include "project/src/slides/operations.h"

namespace palvoro::test {
namespace {

SlideItem split(std::uint64_t id, const char* sequence) {
  SlideItem s = SlideItem::new_default(SlideStartKind::Points, id);
  s.template_ = SlideTemplate::TextImage;
  s.step = SlideStep{sequence};
  return s;
}

Slice slide_clip(std::uint64_t id, bool hold = false) {
  Slice c;
  c.slide = SlideRef{id, 2000, hold};
  return c;
}

class StepNumbers : public EditFixture {
 protected:
  void SetUp() override {
    // Sequence "a": slides 1, 2 and 5; sequence "b": slide 3; slide 4 is on
    // no clip; slide 6 is a plain Points slide; slide 2 is also held later.
    Project p = project_with(4000);
    p.slides = {split(1, "a"), split(2, "a"), split(3, "b"), split(4, "a"), split(5, "a"),
                SlideItem::new_default(SlideStartKind::Points, 6)};
    p.slices = {slide_clip(2), Slice::source(0, 2000), slide_clip(3), slide_clip(1),
                slide_clip(2, true), slide_clip(6), slide_clip(5), Slice::source(2000, 4000)};
    open(p);
  }
  // What a fresh count says for every slide, with the sequence rule.
  std::map<std::uint64_t, std::uint32_t> uncached() const {
    const auto counted = slides::step_numbers(s.project.slides, s.project.slices);
    std::map<std::uint64_t, std::uint32_t> out;
    for (const SlideItem& x : s.project.slides) {
      const auto n = counted.find(x.id);
      out[x.id] = n == counted.end() ? 0 : n->second;
    }
    return out;
  }
  std::map<std::uint64_t, std::uint32_t> cached() const {
    std::map<std::uint64_t, std::uint32_t> out;
    for (const SlideItem& x : s.project.slides) out[x.id] = slide_steps::number(s, x);
    return out;
  }
  std::uint64_t counts() const { return s.step_numbers_cache->counts; }
  void move_clip(std::size_t from, std::size_t to) {
    std::vector<Slice> next(s.project.slices.begin(), s.project.slices.end());
    Slice moved = next[from];
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(from));
    next.insert(next.begin() + static_cast<std::ptrdiff_t>(to), moved);
    edits::commit(s, "Move clip", ProjectChange::slices(s.project, std::move(next)));
    s.seal();
  }
};

TEST_F(StepNumbers, NumbersFollowTheTimelineWithinEachSequence) {
  const std::map<std::uint64_t, std::uint32_t> want = {{1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 3}, {6, 0}};
  EXPECT_EQ(cached(), want);
  EXPECT_EQ(cached(), uncached());
  EXPECT_EQ(slide_steps::shown_number(s, *edits::find_slide(s, 4)), std::nullopt);
  EXPECT_EQ(slide_steps::shown_number(s, *edits::find_slide(s, 5)), 3u);
}

TEST_F(StepNumbers, CountedOncePerChangeAndAgainAfterEveryKindOfChange) {
  (void)cached();
  const std::uint64_t first = counts();
  for (int i = 0; i < 50; ++i) (void)cached();
  EXPECT_EQ(counts(), first) << "no change, no new count";

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"slide 1 moved before slide 2", [&] { move_clip(3, 0); }},
      {"slide 5 moved to the front", [&] { move_clip(6, 0); }},
      {"slide 1 joins sequence b", [&] {
         edits::edit_slide(s, 1, "Step sequence", [](SlideItem& x) { x.step = SlideStep{"b"}; });
         s.seal();
       }},
      {"undo", [&] { ASSERT_TRUE(s.undo()); }},
      {"undo again", [&] { ASSERT_TRUE(s.undo()); }},
      {"redo", [&] { ASSERT_TRUE(s.redo()); }},
      {"slide 3 loses its step", [&] {
         edits::edit_slide(s, 3, "Step numbering", [](SlideItem& x) { edits::set_step_numbering(x, false); });
         s.seal();
       }},
  };
  std::map<std::uint64_t, std::uint32_t> before = cached();
  bool any_moved = false;
  for (const Step& step : steps) {
    const std::uint64_t was = counts();
    step.change();
    EXPECT_EQ(cached(), uncached()) << step.what;
    EXPECT_EQ(counts(), was + 1) << step.what;
    (void)cached();
    EXPECT_EQ(counts(), was + 1) << step.what;
    any_moved |= cached() != before;
    before = cached();
  }
  EXPECT_TRUE(any_moved);
}

TEST_F(StepNumbers, AStaleEntryOfAnotherSequenceCountsAsNone) {
  // Slide 1 as the caller holds it after its sequence changed, before any
  // edit counter moved: the old entry belongs to sequence "a".
  (void)cached();
  SlideItem changed = *edits::find_slide(s, 1);
  changed.step = SlideStep{"c"};
  EXPECT_EQ(slide_steps::number(s, changed), 0u);
  EXPECT_EQ(slide_steps::number(s, *edits::find_slide(s, 1)), 2u);
}

}  // namespace
}  // namespace palvoro::test
