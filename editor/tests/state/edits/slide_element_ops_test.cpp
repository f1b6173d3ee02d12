// Adding, deleting, duplicating, arranging, reordering and selecting slide
// elements; the element issues of a drawn slide and why a slide has its
// length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_element_rules.h"
#include "editor/src/state/edits/slide_issues.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Checks slide element edits on two levels. The first tests call rules that take a plain element
// list and return a new list or an error, with no project open. The fixture tests then run edits
// on an open project through the shared state `s`, and look at the slide, the selection, the
// newest step's label and the step count together. Undo is called there to show how much one step
// holds. Later tests cover the issues reported for a drawn slide, the reason for a slide's length,
// and slide edits that refit a clip.
SlideElement box(std::uint64_t id, ElementRect rect, bool locked = false,
                 std::optional<std::uint64_t> group = std::nullopt) {
  SlideElement e;
  e.id = id;
  e.rect = rect;
  e.locked = locked;
  e.group = group;
  return e;
}

// The list order is the stacking order, bottom first, so comparing ids checks at once which
// elements are present and how they are stacked.
std::vector<std::uint64_t> order(const std::vector<SlideElement>& list) {
  std::vector<std::uint64_t> ids;
  for (const auto& e : list) ids.push_back(e.id);
  return ids;
}

// Returns a reference into the given list, so that list must outlive its use. A missing id throws,
// which fails the test with the id in the message instead of reading a wrong element.
const SlideElement& by_id(const std::vector<SlideElement>& list, std::uint64_t id) {
  for (const auto& e : list) {
    if (e.id == id) return e;
  }
  throw std::runtime_error("no element " + std::to_string(id));
}

// A: 0.1,0.1 0.2x0.2; B: 0.5,0.3 0.1x0.1; C locked at 0.7,0.6; D at 0.3,0.5.
std::vector<SlideElement> four() {
  // Ids run 1 to 4 from the bottom of the stack to the top, and 3 is the locked one. The expected
  // orders and positions in the tests below depend on both.
  return {box(1, {0.1, 0.1, 0.2, 0.2}), box(2, {0.5, 0.3, 0.1, 0.1}), box(3, {0.7, 0.6, 0.2, 0.2}, true),
          box(4, {0.3, 0.5, 0.1, 0.3})};
}

TEST(SlideElementRules, AlignmentsMoveOnlyTheUnlockedChosenOnes) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> ids;
    // The element whose position is checked; it may be one of several that were arranged.
    std::uint64_t watched;
    std::size_t axis;  // 0: x, 1: y
    double expected;
  };
  const std::vector<Case> cases = {
      {"left", {2}, 2, 0, 0.0},             // one element: the slide is the span
      {"right", {2}, 2, 0, 0.9},
      {"center", {2}, 2, 0, 0.45},
      {"bottom", {2}, 2, 1, 0.9},
      {"left", {1, 2}, 2, 0, 0.1},          // several: their own span 0.1..0.6
      {"right", {1, 2}, 1, 0, 0.4},
      {"center", {1, 2}, 1, 0, 0.25},
      {"middle", {1, 2}, 2, 1, 0.2},        // span 0.1..0.4
      {"top", {1, 2}, 2, 1, 0.1},
      {"left", {3}, 3, 0, 0.7},             // locked: stays
      {"left", {1, 3}, 1, 0, 0.0},          // the locked one is not in the span either
  };
  for (const auto& c : cases) {
    // A fresh list for each case, so no case starts from positions an earlier one left.
    auto out = arranged(four(), c.ids, c.name);
    // Choosing just the locked element is still a success: it stays where it was and no error
    // comes back.
    ASSERT_TRUE(out) << c.name;
    EXPECT_NEAR(by_id(*out, c.watched).rect[c.axis], c.expected, 1e-9) << c.name << " on " << c.watched;
  }
}

TEST(SlideElementRules, StackingAndGrouping) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> order;
  };
  // Chosen elements keep their order among themselves. "forward" on 1 and 2 lifts the pair over
  // its next neighbour 3, and "backward" on 3 and 4 drops the pair beneath 2. A block already at
  // its end of the stack stays put and is not an error.
  const std::vector<Case> cases = {
      {"front", {1, 3}, {2, 4, 1, 3}},  // a locked one moves in the stack
      {"back", {4}, {4, 1, 2, 3}},
      {"forward", {1}, {2, 1, 3, 4}},
      {"forward", {1, 2}, {3, 1, 2, 4}},  // a block moves as one
      {"forward", {4}, {1, 2, 3, 4}},     // already on top
      {"backward", {3, 4}, {1, 3, 4, 2}},
      {"backward", {1}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    auto out = arranged(four(), c.ids, c.name);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(order(*out), c.order) << c.name;
  }

  auto elements = four();
  // Element 4 takes group 4, so the new group must be numbered past the highest one in use: 4 + 1
  // = 5. A lower number already in use would merge the new group with an old one.
  elements[3].group = 4;
  auto grouped = arranged(elements, std::vector<std::uint64_t>{1, 2, 3}, "group");
  ASSERT_TRUE(grouped);
  EXPECT_EQ(by_id(*grouped, 1).group, 5u);
  EXPECT_EQ(by_id(*grouped, 2).group, 5u);
  EXPECT_FALSE(by_id(*grouped, 3).group) << "locked elements keep their group";
  // Ungrouping touches just the ids passed in. Element 2 leaves, while 1 keeps group 5 although it
  // is now alone in it.
  auto ungrouped = arranged(*grouped, std::vector<std::uint64_t>{2}, "ungroup");
  ASSERT_TRUE(ungrouped);
  EXPECT_FALSE(by_id(*ungrouped, 2).group);
  EXPECT_EQ(by_id(*ungrouped, 1).group, 5u);
}

// The ids are passed as 1, 2, 4 but are placed by position, which makes D the middle one. The
// outer two hold the span, so the one between them is what moves.
TEST(SlideElementRules, SpreadingKeepsTheEndsAndEvensTheGaps) {
  auto out = arranged(four(), std::vector<std::uint64_t>{1, 2, 4}, "spread_horizontal");
  ASSERT_TRUE(out);
  // Sorted by x: A 0.1 (0.2), D 0.3 (0.1), B 0.5 (0.1); start 0.1, end 0.6,
  // gap (0.5 - 0.4) / 2.
  EXPECT_NEAR(by_id(*out, 1).rect[0], 0.1, 1e-9);
  // A's right edge plus the gap: 0.1 + 0.2 + 0.05 = 0.35.
  EXPECT_NEAR(by_id(*out, 4).rect[0], 0.35, 1e-9);
  EXPECT_NEAR(by_id(*out, 2).rect[0], 0.5, 1e-9);
  // Overlapping elements give a negative gap (here (0.4 - 0.8) / 2), which
  // is kept.
  std::vector<SlideElement> tight = {box(1, {0.1, 0, 0.3, 0.1}), box(2, {0.2, 0, 0.3, 0.1}), box(3, {0.3, 0, 0.2, 0.1})};
  // The span is 0.1 to 0.5 and the widths add up to 0.8. If the gap were held at zero, element 2
  // would land at 0.4 and element 3 at 0.7, beyond the old end of the span.
  auto packed = arranged(tight, std::vector<std::uint64_t>{1, 2, 3}, "spread_horizontal");
  ASSERT_TRUE(packed);
  EXPECT_NEAR(by_id(*packed, 2).rect[0], 0.1 + 0.3 - 0.2, 1e-9);
  EXPECT_NEAR(by_id(*packed, 3).rect[0], 0.3, 1e-9) << "the far end stays";
}

TEST(SlideElementRules, ArrangementErrors) {
  struct Case {
    std::vector<std::uint64_t> ids;
    std::string name;
    std::string error;
  };
  // One unknown id refuses the whole request, even beside a valid one. Spreading counts unlocked
  // elements, so three chosen with one locked leaves two, which is too few. The unknown name is
  // tried with a valid id so that the choice of elements cannot be what fails.
  const std::vector<Case> cases = {
      {{}, "left", "Choose existing elements"},
      {{1, 9}, "left", "Choose existing elements"},
      {{1, 2, 3}, "spread_vertical", "Choose at least three elements to spread evenly"},  // 3 is locked
      {{1, 2}, "spread_horizontal", "Choose at least three elements to spread evenly"},
      {{1}, "sideways", "Unknown arrangement: sideways"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::error_text(arranged(four(), c.ids, c.name)), c.error) << c.name;
  }
}

TEST(SlideElementRules, ReorderPutsTheBlockJustBeneathTheDestination) {
  // Taking 4 and 1 out leaves 2, 3; the block then goes in directly before 3. The ids are passed
  // as 4, 1 to show that the order of the request does not matter.
  auto out = reordered(four(), std::vector<std::uint64_t>{4, 1}, 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(order(*out), (std::vector<std::uint64_t>{2, 1, 4, 3})) << "slide order kept inside the block";
  // Three different mistakes share this message: a destination that is itself being moved, a
  // destination that does not exist and a moved id that does not exist.
  const std::string error = "Choose existing elements and a separate destination";
  EXPECT_EQ(test::error_text(reordered(four(), std::vector<std::uint64_t>{1, 3}, 3)), error);
  EXPECT_EQ(test::error_text(reordered(four(), std::vector<std::uint64_t>{1}, 9)), error);
  EXPECT_EQ(test::error_text(reordered(four(), std::vector<std::uint64_t>{9}, 3)), error);
}

TEST(SlideElementRules, DuplicatesGetFreshIdsAndGroupsOfTheirOwn) {
  // The highest id, 7, is in the middle of the list and the highest group is 4. New numbers must
  // therefore come from the largest value found, not from the last element or the list's size.
  std::vector<SlideElement> list = {box(1, {0.1, 0.1, 0.2, 0.2}, false, 4), box(7, {0.5, 0.5, 0.1, 0.1}, true, 4),
                                    box(3, {0.2, 0.2, 0.1, 0.1}, false, 2)};
  // Copies come back in list order (of 1, 7 and 3), not in the order asked for. The highest id 7
  // makes the new ids 8, 9 and 10.
  auto copies = duplicates_of(list, std::vector<std::uint64_t>{3, 1, 7});
  ASSERT_TRUE(copies);
  ASSERT_EQ(copies->size(), 3u);
  EXPECT_EQ(order(*copies), (std::vector<std::uint64_t>{8, 9, 10}));
  // Copies of one group stay together but apart from their originals. Group 4 becomes 5 for the
  // copies of both 1 and 7, and group 2, met next, becomes 6.
  EXPECT_EQ((*copies)[0].group, 5u) << "group 4 met first";
  EXPECT_EQ((*copies)[1].group, 5u);
  EXPECT_EQ((*copies)[2].group, 6u);
  // The copy of locked element 7 is locked as well.
  EXPECT_TRUE((*copies)[1].locked);
  // A copy is shifted by 0.02 on both axes, so it does not hide exactly over its original.
  EXPECT_NEAR((*copies)[0].rect[0], 0.12, 1e-9);
  EXPECT_NEAR((*copies)[0].rect[1], 0.12, 1e-9);

  // The limit is checked against the total after copying: 127 + 1 = 128 still fits, 127 + 2 = 129
  // does not.
  std::vector<SlideElement> full;
  for (std::uint64_t i = 1; i <= 127; ++i) full.push_back(box(i, {0.1, 0.1, 0.1, 0.1}));
  EXPECT_TRUE(duplicates_of(full, std::vector<std::uint64_t>{1}));
  EXPECT_EQ(test::error_text(duplicates_of(full, std::vector<std::uint64_t>{1, 2})), "Too many elements on this slide");
  // The largest 64-bit id is taken, so counting on from it would wrap around to 0. The result must
  // be an error, not a repeated or zero id.
  std::vector<SlideElement> last = {box(std::numeric_limits<std::uint64_t>::max(), {0.1, 0.1, 0.1, 0.1})};
  EXPECT_EQ(test::error_text(duplicates_of(last, order(last))), "No element IDs available");
}

TEST(SlideElementRules, FreeSpotTakesTheLeastCoveredPlace) {
  const SlideElement text = default_element(ElementText{"Hi"}, 1);
  // The same default rectangle is expected again in the fixture tests below, so a change to it has
  // to be made there too.
  EXPECT_EQ(text.rect, (ElementRect{0.25, 0.7, 0.5, 0.18}));
  EXPECT_EQ(default_element(ElementArrow{}, 1).look.finish_end, LineEnd::Arrow);
  EXPECT_EQ(default_element(ElementLine{}, 1).look.finish_end, LineEnd::Plain);
  EXPECT_EQ(free_spot(text, {}), text.rect) << "nothing in the way";

  // A region over the default spot: the grid's first free place wins.
  const std::vector<ElementRect> lower = {{0, 0.6, 1, 0.4}};
  // The region starts at y 0.6 and the default runs from 0.7 to 0.88, fully inside it. At 0.08 the
  // box ends at 0.26, clear of the region, so its cost is 0.
  const ElementRect moved = free_spot(text, lower);
  EXPECT_NEAR(moved[0], 0.08, 1e-9);
  EXPECT_NEAR(moved[1], 0.08, 1e-9);
  EXPECT_EQ(overlap_at(moved, lower), 0);
  // The whole slide covered: every place costs the same and the default wins.
  const std::vector<ElementRect> all = {{0, 0, 1, 1}};
  // A grid place has to be strictly cheaper to replace the default; a tie is not enough.
  EXPECT_EQ(free_spot(text, all), text.rect);
  // A region that costs every grid place more than the default keeps it.
  const std::vector<ElementRect> upper = {{0, 0, 1, 0.6}};
  // The region ends at 0.6 and the default starts at 0.7, so the default already overlaps nothing
  // and no grid place can do better.
  EXPECT_EQ(free_spot(text, upper), text.rect);
}

class SlideElementStateTest : public EditFixture {
 protected:
  // A project with slide 1 on the timeline (its clip second) and slide 2 off it.
  void open_slides(std::vector<SlideElement> on_timeline, std::vector<SlideElement> off_timeline = {}) {
    // Slice 0 is the recording and slice 1 is slide 1's clip, 3000 ms long.
    Project p = test::project_with_slide(4000, 1, 3000);
    p.slides[0].elements = std::move(on_timeline);
    SlideItem spare;
    // No slice refers to this slide, which is what keeps it off the timeline.
    spare.id = 2;
    spare.elements = std::move(off_timeline);
    p.slides.push_back(spare);
    open(p);
  }
  // Looks the slide up again on each call, so a test sees the state after an edit or undo. The
  // result is dereferenced unchecked: pass just ids that are in the open project.
  const SlideItem& slide(std::uint64_t id) const { return *find_slide(s, id); }
};

TEST_F(SlideElementStateTest, AddPlacesSelectsAndIsOneStep) {
  open_slides({});
  // Ids are counted per slide and start at 1 on an empty one.
  auto id = add_slide_element(s, 2, ElementText{"Off the timeline"});
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(*id, 1u);
  EXPECT_EQ(slide(2).elements[0].rect, (ElementRect{0.25, 0.7, 0.5, 0.18})) << "an empty slide keeps the default";
  EXPECT_EQ(head_label(), "Add slide element");
  ASSERT_TRUE(slide(2).elements[0].basis);
  // A new element carries a basis whose first value is the style's current width.
  EXPECT_EQ((*slide(2).elements[0].basis)[0], s.style.width);

  // A second text box on the same slide goes elsewhere, and a further add is
  // a step of its own even at once.
  auto second = add_slide_element(s, 2, ElementText{"Two"});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 2u);
  EXPECT_NE(slide(2).elements[1].rect, slide(2).elements[0].rect);
  EXPECT_EQ(steps(), 2u);

  // On the timeline the slide's clip and the new element are selected.
  auto on = add_slide_element(s, 1, ElementShape{});
  ASSERT_TRUE(on);
  EXPECT_EQ(s.selected.kind, SelectionKind::Clip);
  EXPECT_EQ(selected_slide(s), 1u);
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{*on});
  // Undoing takes back the third add alone, which leaves slide 1 empty again.
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(slide(1).elements.empty());
}

TEST_F(SlideElementStateTest, AddRefusals) {
  std::vector<SlideElement> many;
  // 127 elements leave room for exactly one more, so the last add that works and the first one
  // refused can both be tried.
  for (std::uint64_t i = 1; i <= 127; ++i) many.push_back(box(i, {0.1, 0.1, 0.05, 0.05}));
  open_slides({}, many);
  EXPECT_EQ(test::error_text(add_slide_element(s, 9, ElementText{})), "Slide does not exist");
  EXPECT_EQ(test::error_text(add_slide_element(s, 1, ElementPicture{dir_.path() / "none.png"})),
            "The picture is missing or unreadable");
  const auto words = dir_.path() / "words.png";
  // The file exists and has a picture's extension, but its content is text. Being there under the
  // right name is not enough to be accepted.
  test::write_text(words, "not a picture");
  EXPECT_EQ(test::error_text(add_slide_element(s, 1, ElementPicture{words})), "The picture is missing or unreadable");
  // None of the refusals so far left an undo step behind.
  EXPECT_EQ(steps(), 0u);
  // This is element 128 and is accepted; the next one would be number 129. The step count of 1
  // below belongs to this add.
  ASSERT_TRUE(add_slide_element(s, 2, ElementIcon{"\xEE\x80\x80", false}));
  EXPECT_EQ(test::error_text(add_slide_element(s, 2, ElementIcon{})), "A slide can have at most 128 elements");
  EXPECT_EQ(steps(), 1u);
}

TEST_F(SlideElementStateTest, AddOnTheTimelineAvoidsTheSlidesWords) {
  Project p = test::project_with_slide(4000, 1, 3000);
  p.slides[0].template_ = SlideTemplate::Points;
  p.slides[0].title = "Three reasons";
  p.slides[0].points = {"Fast", "Small", "Quiet"};
  open(p);
  // The facts are read before the add, so the boxes are those of the slide's own words and not of
  // the new note.
  const auto facts = slide_card_facts(s, 1);
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->word_boxes.size(), 2u) << "the title and the points";
  auto id = add_slide_element(s, 1, ElementText{"Note"});
  ASSERT_TRUE(id) << id.error().to_string();
  const ElementRect placed = slide(1).elements[0].rect;
  std::vector<ElementRect> words;
  for (const auto& b : facts->word_boxes) {
    // Word boxes are measured in the drawn slide's units while element rectangles are fractions of
    // the slide. Both axes must be divided before the two can be compared.
    words.push_back({b[0] / facts->width, b[1] / facts->height, b[2] / facts->width, b[3] / facts->height});
  }
  const ElementRect fallback{0.25, 0.7, 0.5, 0.18};
  // Compares how much is covered instead of expecting a fixed place, so the test does not hang on
  // the exact size of the drawn words.
  EXPECT_LE(overlap_at(placed, words), overlap_at(fallback, words));
  // Where the default spot misses the words, staying there is right, so a move is demanded just
  // when the two overlap.
  if (overlap_at(fallback, words) > 0) {
    EXPECT_NE(placed, fallback);
  }
}

TEST_F(SlideElementStateTest, DeleteDuplicateArrangeReorderEachOneStep) {
  open_slides(four());
  s.selected_elements = {1, 2};
  // Element 2 is both selected and deleted, so it must leave the selection while 1 stays selected.
  delete_slide_elements(s, 1, std::vector<std::uint64_t>{2, 3});
  EXPECT_EQ(order(slide(1).elements), (std::vector<std::uint64_t>{1, 4})) << "locked ones go too";
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{1});
  EXPECT_EQ(head_label(), "Delete slide elements");

  auto copies = duplicate_slide_elements(s, 1, std::vector<std::uint64_t>{1});
  ASSERT_TRUE(copies);
  // After the delete the highest id left is 4, so the copy gets 5 and becomes the selection.
  EXPECT_EQ(*copies, std::vector<std::uint64_t>{5});
  EXPECT_EQ(s.selected_elements, *copies);
  EXPECT_EQ(head_label(), "Duplicate slide elements");
  EXPECT_EQ(test::error_text(duplicate_slide_elements(s, 9, *copies)), "Slide does not exist");

  ASSERT_TRUE(arrange_slide_elements(s, 1, std::vector<std::uint64_t>{5}, "left"));
  // With one element chosen the whole slide is the span, so "left" means 0 exactly.
  EXPECT_EQ(by_id(slide(1).elements, 5).rect[0], 0);
  EXPECT_EQ(head_label(), "Arrange slide elements");
  const std::size_t before = steps();
  ASSERT_TRUE(arrange_slide_elements(s, 1, std::vector<std::uint64_t>{5}, "left"));
  EXPECT_EQ(steps(), before) << "an arrangement that changes nothing leaves no step";
  // The refusal records no step either, which the count after the reorder confirms.
  EXPECT_EQ(test::error_text(arrange_slide_elements(s, 1, std::vector<std::uint64_t>{5}, "up")),
            "Unknown arrangement: up");

  ASSERT_TRUE(reorder_slide_elements(s, 1, std::vector<std::uint64_t>{5}, 1));
  // Element 5 was on top and goes directly beneath 1, which puts it at the bottom.
  EXPECT_EQ(order(slide(1).elements), (std::vector<std::uint64_t>{5, 1, 4}));
  EXPECT_EQ(head_label(), "Reorder slide elements");
  EXPECT_EQ(steps(), before + 1);

  // Undo walks back one operation at a time.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(order(slide(1).elements), (std::vector<std::uint64_t>{1, 4, 5}));
  ASSERT_TRUE(s.undo());
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(order(slide(1).elements), (std::vector<std::uint64_t>{1, 4}));
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(order(slide(1).elements), (std::vector<std::uint64_t>{1, 2, 3, 4}));

  // A slide that is gone: nothing to delete, the ids still leave the selection.
  s.selected_elements = {4, 6};
  delete_slide_elements(s, 9, std::vector<std::uint64_t>{4});
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{6});
}

TEST_F(SlideElementStateTest, SelectingAndTheSelectedSlide) {
  open_slides(four());
  EXPECT_FALSE(selected_slide(s));
  // The last argument tells whether to add to the selection. With false the element replaces it;
  // with true it is toggled, so 2 joins 4 at first and is taken out the second time.
  select_slide_element(s, 1, 2, false);
  EXPECT_EQ(selected_slide(s), 1u);
  select_slide_element(s, 1, 4, true);
  EXPECT_EQ(s.selected_elements, (std::vector<std::uint64_t>{2, 4}));
  select_slide_element(s, 1, 2, true);
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{4});
  select_slide_element(s, 1, 1, false);
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{1});

  // Two clips, or the recording's clip, give no selected slide.
  const auto recording_clip = s.clips.id_at(0);
  ASSERT_TRUE(recording_clip);
  // One clip in the multiple selection is enough to give no selected slide, though slide 1's clip
  // was the one selected before.
  s.multi_selection = {SelectedItem{SelectionKind::Clip, *recording_clip}};
  EXPECT_FALSE(selected_slide(s));
  // Cleared so that the next check depends on the recording's clip alone.
  s.multi_selection.clear();
  s.select_item(SelectionKind::Clip, *recording_clip);
  EXPECT_FALSE(selected_slide(s));
}

TEST_F(SlideElementStateTest, ElementIssuesOfTheDrawnSlide) {
  Project p = test::project_with_slide(4000, 1, 3000);
  // A reference into `p`, filled in before the project is opened. It hides the fixture's `slide()`
  // for this test, hence the direct `find_slide` calls further down.
  SlideItem& slide = p.slides[0];
  slide.template_ = SlideTemplate::Title;
  slide.title = "Quarterly results";
  SlideElement waits = box(1, {0.02, 0.02, 0.05, 0.05});
  waits.comes_in.when = ElementWhen::NextPress;
  SlideElement cued = box(2, {0.9, 0.02, 0.05, 0.05});
  cued.comes_in.when = ElementWhen::NextPress;
  // Elements 1 and 2 both wait for a press, but 2 has a cue at 1.0 and so raises no issue. That
  // isolates the missing cue as the cause for 1.
  slide.element_cues.cues[2] = 1.0;
  // These two share x 0.05 to 0.22 and y 0.82 to 0.95. The pair is reported once, under 3 with 4
  // as the other element.
  SlideElement a = box(3, {0.02, 0.8, 0.2, 0.15}), b = box(4, {0.05, 0.82, 0.2, 0.15});
  // The same rectangle twice, but in one group: overlap inside a group is not an issue.
  SlideElement same_a = box(5, {0.75, 0.8, 0.2, 0.15}, false, 7), same_b = box(6, {0.75, 0.8, 0.2, 0.15}, false, 7);
  // Covers the whole slide and would overlap everything on it, so it proves that hidden elements
  // are skipped.
  SlideElement hidden = box(7, {0.0, 0.0, 1.0, 1.0});
  hidden.hidden = true;
  slide.elements = {waits, cued, a, b, same_a, same_b, hidden};
  open(p);

  const auto facts = slide_card_facts(s, 1);
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->word_boxes.size(), 1u);
  const ElementRect title = facts->word_boxes[0];

  auto issues = element_issues(s, 1);
  const std::vector<ElementIssue> expected = {{1, ElementIssueKind::WaitsWithoutEntrance, 0},
                                              {3, ElementIssueKind::OverlapsElement, 4}};
  EXPECT_EQ(issues, expected);
  // The same issues as sentences naming each element by its kind and id.
  const std::vector<std::string> texts = {
      "Text box 1 waits for a press while presenting; record a take to save its entrance",
      "Text box 3 overlaps Text box 4"};
  EXPECT_EQ(SlideFacts(s).issue_texts(1), texts);
  EXPECT_TRUE(SlideFacts(s).issue_texts(99).empty());

  // An element over the title covers the words; one touching its edge does not.
  SlideItem next = *find_slide(s, 1);
  // Starts at the title box's top left corner, so it surely overlaps the words. The next one
  // starts at the box's right edge, where the shared width is 0.
  next.elements.push_back(box(8, {title[0] / facts->width, title[1] / facts->height, 0.05, 0.05}));
  next.elements.push_back(box(9, {(title[0] + title[2]) / facts->width, title[1] / facts->height, 0.05, 0.05}));
  commit_slide_change(s, 1, "Test", [&](SlideItem& target) { target = next; });
  issues = element_issues(s, 1);
  const auto has = [&](std::uint64_t id, ElementIssueKind kind) {
    // The third value is 0 because no other element is involved. Searching for the one issue lets
    // 8 and 9 raise further ones without breaking the test.
    return std::find(issues.begin(), issues.end(), ElementIssue{id, kind, 0}) != issues.end();
  };
  EXPECT_TRUE(has(8, ElementIssueKind::CoversWords));
  EXPECT_FALSE(has(9, ElementIssueKind::CoversWords));
  const auto worded = SlideFacts(s).issue_texts(1);
  EXPECT_NE(std::find(worded.begin(), worded.end(), "Text box 8 overlaps the slide's words"), worded.end());

  // An empty title covers nothing; a slide off the timeline reports nothing.
  commit_slide_change(s, 1, "Test", [&](SlideItem& target) { target.title.clear(); });
  issues = element_issues(s, 1);
  EXPECT_FALSE(has(8, ElementIssueKind::CoversWords));
  Project off = test::project_with(4000);
  // `next` still has its title and the overlapping elements, so being off the timeline is the sole
  // reason for an empty result.
  off.slides = {next};
  open(off);
  EXPECT_TRUE(element_issues(s, 1).empty());
}

TEST_F(SlideElementStateTest, LengthReasons) {
  Project p = test::project_with_slide(4000, 1, 3000);
  SlideItem fixed;
  fixed.id = 2;
  fixed.fixed_length = true;
  p.slides.push_back(fixed);
  open(p);
  EXPECT_EQ(slide_length_reason(s, 1), SlideLengthReason::Reading);
  EXPECT_EQ(slide_length_reason(s, 2), SlideLengthReason::Fixed);
  // An unknown slide gets the default reason, not an error.
  EXPECT_EQ(slide_length_reason(s, 99), SlideLengthReason::Reading);
}

TEST_F(SlideElementStateTest, ElementEditsAndTheirRules) {
  open_slides(four());
  const std::vector<std::uint64_t> three = {1, 2, 3};  // 3 is locked
  // One call moves 1 and 2, leaves locked 3 at 0.7 and records a single step.
  nudge_slide_elements(s, 1, three, 0.01, 0.02);
  EXPECT_NEAR(by_id(slide(1).elements, 1).rect[0], 0.11, 1e-9);
  EXPECT_NEAR(by_id(slide(1).elements, 2).rect[1], 0.32, 1e-9);
  EXPECT_NEAR(by_id(slide(1).elements, 3).rect[0], 0.7, 1e-9);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Nudge slide elements");
  // A nudge by nothing records no step.
  nudge_slide_elements(s, 1, three, 0, 0);
  EXPECT_EQ(steps(), 1u);
  ASSERT_TRUE(s.undo());
  EXPECT_NEAR(by_id(slide(1).elements, 1).rect[0], 0.1, 1e-9) << "one undo for the whole nudge";

  // The same value twice leaves one step; a size out of range is clamped.
  s.seal();
  edit_slide_element(s, 1, 1, "Words size", [](SlideElement& e) { e.look.size = 99; });
  const std::size_t after_first = steps();
  // Writes 99 over the stored 24 and is brought back to 24, so the element ends up unchanged.
  edit_slide_element(s, 1, 1, "Words size", [](SlideElement& e) { e.look.size = 99; });
  EXPECT_EQ(by_id(slide(1).elements, 1).look.size, 24);
  edit_slide_element(s, 9, 1, "Words size", [](SlideElement& e) { e.look.size = 2; });
  EXPECT_EQ(steps(), after_first) << "the same size again, and a slide that is gone, record nothing";
  EXPECT_EQ(head_label(), "Words size");

  SlideElement e = box(1, {0.2, 0.2, 0.3, 0.1});
  // The flag picks the edge: false the left, true the right. This push would leave no width, so
  // the width stops at 0.03 and the left edge at 0.5 - 0.03 = 0.47.
  move_width_edge(e, false, 0.5);
  EXPECT_NEAR(e.rect[2], 0.03, 1e-12);
  EXPECT_NEAR(e.rect[0] + e.rect[2], 0.5, 1e-12) << "the right edge stays";
  move_width_edge(e, true, -1);
  EXPECT_NEAR(e.rect[2], 0.03, 1e-12);

  SlideElement timed = box(2, {0.1, 0.1, 0.1, 0.1});
  // Choosing a delay fills in usable values: one second and a fade.
  set_comes_in(timed, ElementWhen::AfterDelay);
  EXPECT_EQ(timed.comes_in.delay, 1.0);
  EXPECT_EQ(timed.comes_in.motion, ElementMotion::Fade);
  timed.comes_in.motion = ElementMotion::Rise;
  // Going back clears the delay, but a motion picked by hand is kept.
  set_comes_in(timed, ElementWhen::WithSlide);
  EXPECT_EQ(timed.comes_in.delay, 0);
  EXPECT_EQ(timed.comes_in.motion, ElementMotion::Rise);

  SlideElement arrow = default_element(ElementArrow{}, 3);
  // Without heads an arrow turns into a line, and with one it is an arrow again, so the kind
  // follows the heads.
  set_arrowheads(arrow, 0);
  EXPECT_TRUE(std::holds_alternative<ElementLine>(arrow.kind));
  EXPECT_EQ(arrow.look.finish_end, LineEnd::Plain);
  set_arrowheads(arrow, 1);
  EXPECT_TRUE(std::holds_alternative<ElementArrow>(arrow.kind));
  EXPECT_EQ(arrow.look.start_end, LineEnd::Plain);
  EXPECT_EQ(arrow.look.finish_end, LineEnd::Arrow);
  SlideElement shape = default_element(ElementShape{}, 4);
  // A shape takes the line ends but keeps its kind; just lines and arrows change into each other.
  // A count of 2 also puts a head at the start.
  set_arrowheads(shape, 2);
  EXPECT_TRUE(std::holds_alternative<ElementShape>(shape.kind));
  EXPECT_EQ(shape.look.start_end, LineEnd::Arrow);
}

TEST_F(SlideElementStateTest, SlideEditsRefitTheLengthInTheSameStep) {
  Project p = test::project_with_slide(4000, 1, 3000);
  p.slides[0].title = "Short";
  p.slides[0].moved.offsets[SlidePart::Title] = {0.1, 0.1};
  SlideItem fixed;
  fixed.id = 2;
  fixed.fixed_length = true;
  p.slides.push_back(fixed);
  Slice fixed_clip;
  // Gives the fixed slide a clip of its own, slice 2, so there is a length that could wrongly be
  // refitted.
  fixed_clip.slide = SlideRef{2, 4000, false};
  p.slices.push_back(fixed_clip);
  open(p);
  const std::string many(300, 'w');
  const std::string words = "A much longer title that takes a good deal more time to read than the short one";

  edit_slide(s, 1, "Slide words", [&](SlideItem& x) { x.title = words; });
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Slide words");
  EXPECT_FALSE(slide(1).moved.offsets.empty()) << "words keep the dragged parts";
  // The expected length comes from the fitting function itself, so the next check against 3000 is
  // needed to show that a refit took place.
  EXPECT_EQ(s.project.slices[1].slide->len_ms, SlideItem::fitted_ms(slide(1), s.project.slices, {}, {}, {}).value());
  EXPECT_NE(s.project.slices[1].slide->len_ms, 3000);
  edit_slide(s, 2, "Slide words", [&](SlideItem& x) { x.title = many; });
  EXPECT_EQ(s.project.slices[2].slide->len_ms, 4000) << "a fixed slide keeps its length";
  // The title is cut from 300 to 280 characters by the edit.
  EXPECT_EQ(slide(2).title.size(), 280u);
  // The first undo takes back slide 2's title, the second slide 1's words.
  ASSERT_TRUE(s.undo());
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(slide(1).title, "Short");
  EXPECT_EQ(s.project.slices[1].slide->len_ms, 3000) << "one undo restores the words and the length";

  edit_slide(s, 1, "Slide kind", [](SlideItem& x) { set_slide_template(x, SlideTemplate::Points); });
  // Changing the kind drops the dragged offsets, unlike a change of words, and leaves one empty
  // point to type into.
  EXPECT_TRUE(slide(1).moved.offsets.empty());
  EXPECT_EQ(slide(1).points, std::vector<std::string>{""});
  const std::size_t before = steps();
  edit_slide(s, 1, "Slide kind", [](SlideItem& x) { set_slide_template(x, SlideTemplate::Points); });
  edit_slide(s, 77, "Slide kind", [](SlideItem& x) { x.title = "gone"; });
  EXPECT_EQ(steps(), before) << "the same kind, and a slide that is gone, leave no step";

  edit_slide(s, 1, "Step numbering", [](SlideItem& x) { set_step_numbering(x, true); });
  // Kept as a copy, because the next edit could replace the step it is read from.
  const std::string first = slide(1).step->sequence;
  edit_slide(s, 1, "Step numbering", [](SlideItem& x) { set_step_numbering(x, true); });
  EXPECT_EQ(slide(1).step->sequence, first) << "a slide in a run of steps stays in it";

  SlideItem shared;
  shared.hidden_shared_elements = {4, 5};
  toggle_shared_element(shared, 4, false);
  EXPECT_EQ(shared.hidden_shared_elements, std::vector<std::uint64_t>{5});
  // The flag says whether the element is hidden. Hiding 4 again appends it, so the list ends as 5,
  // 4 and not in its old order.
  toggle_shared_element(shared, 4, true);
  EXPECT_EQ(shared.hidden_shared_elements, (std::vector<std::uint64_t>{5, 4}));
}

}  // namespace
}  // namespace palvoro::edits
