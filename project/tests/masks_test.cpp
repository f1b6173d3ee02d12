/*
 * Checks the rules that keep mask and magnifier lists in a form that can be edited and saved.
 * Single rectangles are normalised first, then whole masks read from JSON, then lists and the
 * edits on them; the list functions return a new list and leave their input as it was. Most edits
 * pass their result through the normaliser, so the tests often compare with a normalised list. The
 * last test sends non-finite numbers through the normalisers of four item kinds and requires the
 * saved text to read back equal.
 */
#include "project/src/masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "project/src/callouts.h"
#include "project/src/magnifiers.h"
#include "project/src/zooms.h"

namespace palvoro {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rectangles are compared with a small tolerance because sums such as 0.5 + -0.2 are not exact in
// binary.
void expect_rect(const MaskRect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x, x, 1e-12);
  EXPECT_NEAR(r.y, y, 1e-12);
  EXPECT_NEAR(r.width, w, 1e-12);
  EXPECT_NEAR(r.height, h, 1e-12);
}

// Builds a mask with the given span and `extra` further rectangles. At most 7 may be asked for,
// the number a full mask holds beside its main one.
Mask mask(std::uint64_t id, double a, double b, std::size_t extra = 0) {
  Mask m;
  m.id = id;
  m.source_start_ms = a;
  m.source_end_ms = b;
  // Each rectangle gets a different x, so a test can tell which one moved to which slot.
  for (std::size_t i = 0; i < extra; ++i) m.more_rects.slots[m.more_rects.count++] = MaskRect::make(0.1 * i, 0, 0.05, 0.05);
  return m;
}

// A rectangle is given in fractions of the picture. A negative width is turned round (0.5 with
// -0.2 becomes 0.3 with 0.2), the result is kept within 0 to 1, and a side is at least 0.005, so x
// = 0.999 has to go back to 0.995 to leave room. A width that is not finite falls to that minimum.
TEST(MaskRect, Normalisation) {
  struct Case {
    MaskRect in;
    MaskRect out;
  } cases[] = {
      {{0.5, 0.2, -0.2, 0.3}, {0.3, 0.2, 0.2, 0.3}},
      {{0.999, 0.1, 0.3, 0.1}, {0.995, 0.1, 0.005, 0.1}},
      {{-0.1, 0.1, 0.05, 0.1}, {0, 0.1, 0.005, 0.1}},
      {{kNaN, kNaN, kNaN, kNaN}, {0, 0, 0.005, 0.005}},
      {{0.2, 0.2, std::numeric_limits<double>::infinity(), 0.1}, {0.2, 0.2, 0.005, 0.1}},
  };
  for (const auto& c : cases) {
    auto r = MaskRect::normalized(c.in);
    expect_rect(r, c.out.x, c.out.y, c.out.width, c.out.height);
  }
  // The size is given in pixels and divided by the picture's size: 350 of 1920 is about 0.182
  // wide, so the left edge is near 0.409.
  expect_rect(MaskRect::centered(350, 80, 1920, 1080), 0.5 - 350.0 / 1920 / 2, 0.5 - 80.0 / 1080 / 2, 350.0 / 1920,
              80.0 / 1080);
  // A move keeps the size. x would become 1.3 and stops at 1 - 0.3 = 0.7, and a shift that is not
  // a number counts as none.
  expect_rect(MaskRect::moved_by({0.8, 0.8, 0.3, 0.1}, 0.5, kNaN), 0.7, 0.8, 0.3, 0.1);
}

TEST(MaskRect, NextRectGoesBesideTheLastOne) {
  Mask m = mask(1, 0, 1000);
  m.rect = {0, 0.4, 1, 0.2};
  // The full width leaves no room to the right, so the copy goes below with a gap of 0.02: 0.4 +
  // 0.2 + 0.02 = 0.62.
  expect_rect(Mask::next_rect(m), 0, 0.62, 1, 0.2);
  m.rect = {0, 0, 1, 1};
  // With no room on either side the copy lies on top of the last one.
  expect_rect(Mask::next_rect(m), 0, 0, 1, 1);
  m.rect = {0.1, 0.1, 0.2, 0.2};
  // The right side is tried first: 0.1 + 0.2 + 0.02 = 0.32.
  expect_rect(Mask::next_rect(m), 0.32, 0.1, 0.2, 0.2);
}

TEST(MaskJson, FormsAndMoreRects) {
  const char* nine = R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 500, "rect": [0, 0, 0.1, 0.1], "moreRects": [
      [0,0,0.1,0.1],[0,0,0.1,0.1],[0,0,0.1,0.1],[0,0,0.1,0.1],[0,0,0.1,0.1],[0,0,0.1,0.1],[0,0,0.1,0.1],
      [0,0,0.1,0.1],{"x":0,"y":0,"width":0.1,"height":0.1}]})";
  auto m = json::from_value<Mask>(*json::parse(nine));
  ASSERT_TRUE(m) << m.error().to_string();
  // Nine rectangles are given and seven kept; the surplus is dropped without an error.
  EXPECT_EQ(m->more_rects.count, 7u);
  EXPECT_EQ(m->kind, MaskKind::Blur);
  EXPECT_EQ(m->blur, 32);
  EXPECT_EQ(m->highlight_opacity, 0.5);

  // In array form the trailing fields may be missing and take their defaults, but the rectangle,
  // the fifth element, may not, as the first error case below shows. An empty `moreRects` is not
  // written back.
  auto plain = json::from_value<Mask>(*json::parse(R"([2, 0, 500, {"redact": null}, [0, 0, 0.1, 0.1]])"));
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_EQ(json::to_compact(*plain), R"({"id":2,"sourceStartMs":0.0,"sourceEndMs":500.0,"kind":"redact",)"
                                      R"("rect":{"x":0.0,"y":0.0,"width":0.1,"height":0.1},"blur":32.0,)"
                                      R"("highlightOpacity":0.5,"disabled":false})");
  struct Case {
    const char* json;
    const char* error;
  } errors[] = {
      {R"([2, 0, 500, "blur"])", "invalid length 4, expected struct Mask with 9 elements"},
      {R"({"id": 2, "sourceStartMs": 0, "sourceEndMs": 500, "rect": [0, 0, 0.1]})",
       "invalid length 3, expected struct MaskRect with 4 elements"},
      {R"({"id": 2, "sourceStartMs": 0, "sourceEndMs": 500, "kind": "smudge", "rect": [0, 0, 0.1, 0.1]})",
       "unknown variant `smudge`, expected one of `blur`, `pixelate`, `redact`, `highlight`"},
  };
  for (const auto& c : errors) {
    auto r = json::from_value<Mask>(*json::parse(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().to_string(), c.error);
  }
  // Slots past the count take no part in equality.
  Mask a = mask(1, 0, 500), b = mask(1, 0, 500);
  // The count is still 0 in both masks, so this slot is unused.
  b.more_rects.slots[3] = {0.9, 0.9, 0.01, 0.01};
  EXPECT_EQ(a, b);
}

TEST(Masks, NormalisedList) {
  Mask wild = mask(3, 3000, 1000);
  wild.blur = 0;
  wild.highlight_opacity = 1.5;
  // Mask 3 has its ends swapped to 1000 and 3000, and the two short masks are stretched to 500 ms
  // from their start: 1000 to 1500, and 0 to 500 once the negative start is raised.
  auto out = masks::normalized({wild, mask(2, 1000, 1200), mask(1, -200, 100)});
  EXPECT_EQ(out[0].id, 1u);
  EXPECT_EQ(out[0].source_start_ms, 0);
  EXPECT_EQ(out[0].source_end_ms, 500);
  EXPECT_EQ(out[1].id, 2u);  // equal starts by id
  EXPECT_EQ(out[1].source_end_ms, 1500);
  EXPECT_EQ(out[2].source_start_ms, 1000);
  EXPECT_EQ(out[2].source_end_ms, 3000);
  EXPECT_EQ(out[2].blur, 1);
  EXPECT_EQ(out[2].highlight_opacity, 1);
  Mask unreadable = mask(4, 0, 500);
  unreadable.blur = kNaN;
  // A blur that is not a number has no nearest limit, so it takes the default of 32, unlike the 0
  // above, which is raised to 1.
  EXPECT_EQ(masks::normalized({unreadable})[0].blur, 32);
}

TEST(Masks, RectangleEdits) {
  // Every edit normalises, so the inputs are normal lists already.
  const std::vector<Mask> full = masks::normalized({mask(1, 0, 1000, 7)});
  // Seven extra rectangles are the limit, so another one is not added.
  EXPECT_EQ(masks::add_rect(full, 1, MaskRect{}), full);
  const std::vector<Mask> single = masks::normalized({mask(1, 0, 1000)});
  // The last rectangle cannot be removed, since a mask needs at least one.
  EXPECT_EQ(masks::remove_rect(single, 1, 0), single);
  const std::vector<Mask> three = masks::normalized({mask(1, 0, 1000, 2)});
  // Index 0 is the main rectangle and index 1 the first extra one. Removing the main one moves the
  // first extra into its place and the others up by one slot.
  auto promoted = masks::remove_rect(three, 1, 0);
  EXPECT_EQ(promoted[0].rect, three[0].more_rects.slots[0]);
  EXPECT_EQ(promoted[0].more_rects.count, 1u);
  EXPECT_EQ(promoted[0].more_rects.slots[0], three[0].more_rects.slots[1]);
  auto dropped = masks::remove_rect(three, 1, 1);
  EXPECT_EQ(dropped[0].more_rects.count, 1u);
  EXPECT_EQ(dropped[0].more_rects.slots[0], three[0].more_rects.slots[1]);
  // Index 5 is past the three rectangles, so nothing changes.
  EXPECT_EQ(masks::remove_rect(three, 1, 5), three);
  auto set = masks::set_rect_at(three, 1, 2, {0.5, 0.5, 0.1, 0.1});
  EXPECT_EQ(Mask::rect_at(set[0], 2), MaskRect::make(0.5, 0.5, 0.1, 0.1));
  // Three rectangles have the indexes 0 to 2, so 3 yields no value.
  EXPECT_FALSE(Mask::rect_at(set[0], 3));
  EXPECT_EQ(Mask::rects(set[0]).size(), 3u);
}

TEST(Masks, SplitNewAndListEdits) {
  const std::vector<Mask> list = {mask(2, 5000, 6000), mask(1, 1000, 3000)};  // not in normal order
  // Cutting at 1499 would leave a left part of 499 ms, below the 500 ms minimum, so no split
  // happens and the list is not even sorted.
  EXPECT_EQ(masks::split_at(list, 1, 1499, 9), list);                       // returned exactly as given
  // Here the left part is exactly 500 ms. It keeps id 1, the right part gets the id passed in, and
  // the result is sorted, which puts mask 2 last.
  auto split = masks::split_at(list, 1, 1500, 9);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0].source_end_ms, 1500);
  EXPECT_EQ(split[1].id, 9u);
  EXPECT_EQ(split[1].source_start_ms, 1500);
  EXPECT_EQ(split[1].source_end_ms, 3000);

  const MaskRect fallback{0.1, 0.1, 0.2, 0.2};
  // With an empty list the rectangle comes from `fallback`, and the 200 ms span is stretched to
  // 500.
  auto m = masks::new_mask(5, std::vector<Mask>{}, MaskKind::Redact, 1000, 1200, fallback);
  EXPECT_EQ(m.source_end_ms, 1500);
  EXPECT_EQ(m.rect, fallback);
  m = masks::new_mask(5, list, MaskKind::Redact, -50, 10000, fallback);
  EXPECT_EQ(m.source_start_ms, 0);
  EXPECT_EQ(m.source_end_ms, 3000);
  Mask model = mask(7, 100, 600);
  model.blur = 77;
  model.rect = {0.6, 0.6, 0.1, 0.1};
  // The start, 400, lies within the model's 100 to 600, and its rectangle and blur are taken over
  // in place of the fallback.
  m = masks::new_mask(5, std::vector<Mask>{model}, MaskKind::Blur, 400, 5000, fallback);
  EXPECT_EQ(m.rect, model.rect);
  EXPECT_EQ(m.blur, 77);

  auto moved = masks::set_span(list, 2, 0, 1000);
  EXPECT_EQ(moved[0].id, 2u);
  EXPECT_EQ(moved[0].source_end_ms, 1000);
  Mask lit = mask(3, 0, 500);
  lit.kind = MaskKind::Highlight;
  // The 2 is the opacity and not an id: the call reaches the highlight masks of the list, where it
  // is limited to 1, and leaves the blur mask at its default.
  auto opacity = masks::set_highlight_opacity(std::vector<Mask>{mask(1, 0, 500), lit}, 2);
  EXPECT_EQ(opacity[0].highlight_opacity, 0.5);
  EXPECT_EQ(opacity[1].highlight_opacity, 1);
  EXPECT_EQ(masks::set_blur(list, 99, 5), masks::normalized(list));  // an unknown id only normalises
}

TEST(Magnifiers, ReadingNormalisationAndEdits) {
  auto m = json::from_value<MagnifierItem>(*json::parse(R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 800,
      "magnification": 8})"));
  ASSERT_TRUE(m);
  // Reading does not apply the limit of 6; that is left to normalisation.
  EXPECT_EQ(m->magnification, 8);  // read as stored
  EXPECT_EQ(m->radius, 0.16);
  EXPECT_FALSE(json::from_value<MagnifierItem>(*json::parse("[1, 0]")));
  // The rows cover a reversed span with values under the lower limits, a short span with values
  // over the upper ones, and a negative start with values that stay as they are.
  struct Case {
    double start, end, mag, radius;
    double start_out, end_out, mag_out, radius_out;
  } cases[] = {
      {2000, 1000, 1, 0, 1000, 2000, 1.25, 0.05},
      {1000, 1200, 10, 0.9, 1000, 1500, 6, 0.45},
      {-300, 1000, 2, 0.2, 0, 1000, 2, 0.2},
  };
  for (const auto& c : cases) {
    auto out = magnifiers::normalized({MagnifierItem{1, c.start, c.end, c.mag, c.radius, false}});
    EXPECT_EQ(out[0].source_start_ms, c.start_out);
    EXPECT_EQ(out[0].source_end_ms, c.end_out);
    EXPECT_EQ(out[0].magnification, c.mag_out);
    EXPECT_EQ(out[0].radius, c.radius_out);
  }
  const std::vector<MagnifierItem> twice = {{4, 0, 500, 2, 0.1, false}, {4, 900, 1500, 2, 0.1, false}};
  // Both items with id 4 give way to the single new one, so an id repeated in the input does not
  // survive.
  auto up = magnifiers::upsert(twice, {4, 300, 900, 3, 0.1, false});
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].magnification, 3);
  auto moved = magnifiers::set_span(twice, 4, -50, 500);
  EXPECT_EQ(moved[0].source_start_ms, 0);
  EXPECT_EQ(moved[0].source_end_ms, 500);
  auto sorted = magnifiers::normalized({{9, 100, 900, 2, 0.1, false}, {3, 100, 900, 2, 0.1, false}});
  EXPECT_EQ(sorted[0].id, 3u);
}

// Values that are not numbers would be written as something else (or as
// null, which the reader refuses): normalised lists never hold them, so what
// is saved reads back equal.
template <class T>
void expect_round_trip(const std::vector<T>& list) {
  auto text = json::to_pretty(list);
  auto back = json::from_text<std::vector<T>>(text);
  ASSERT_TRUE(back) << text;
  // A NaN is unequal to itself, so one that slipped through would fail here even if the text could
  // carry it.
  EXPECT_EQ(*back, list) << text;
}

TEST(ItemLists, NonFiniteValuesNeverReachTheFile) {
  const double inf = std::numeric_limits<double>::infinity();
  Mask m = mask(1, kNaN, inf);
  m.blur = kNaN;
  m.highlight_opacity = -inf;
  // The rectangle mixes both kinds of bad value, as a position and a size are repaired in
  // different ways.
  m.rect = {kNaN, inf, -inf, kNaN};
  expect_round_trip(masks::normalized({m}));

  expect_round_trip(magnifiers::normalized({MagnifierItem{1, kNaN, kNaN, kNaN, kNaN, false},
                                            MagnifierItem{2, inf, inf, inf, -inf, false}}));

  ZoomItem z;
  z.id = 1;
  z.source_start_ms = kNaN;
  z.source_end_ms = kNaN;
  z.level = kNaN;
  z.mode = ZoomManual{{kNaN, kNaN}};
  // The copy keeps the NaN centre and replaces the span and level with infinities, so both kinds
  // pass through the list together.
  ZoomItem far = z;
  far.id = 2;
  far.source_start_ms = inf;
  far.source_end_ms = -inf;
  far.level = inf;
  expect_round_trip(zooms::normalized({z, far}));

  Callout c;
  c.id = 1;
  c.source_start_ms = kNaN;
  c.source_end_ms = kNaN;
  c.click_ms = kNaN;
  // The optional pin and target are filled too, as their numbers are written to the file when they
  // are present.
  c.point = {kNaN, inf};
  c.pinned = Point2{-inf, kNaN};
  c.target = Rect4{0, 0, kNaN, 1};
  c.spot_scale = kNaN;
  c.bend = inf;
  c.size = kNaN;
  Callout late = c;
  late.id = 2;
  late.source_start_ms = inf;
  late.source_end_ms = inf;
  expect_round_trip(callouts::normalize({c, late}));
}

}  // namespace
}  // namespace palvoro
