/*
 * Checks the list of camera layout spans: which layout holds at a moment, how edits at one time or
 * over a range reshape the list, and how it reduces to change points. One rule runs through it: of
 * the enabled spans covering a moment, the last in the list wins, with starts included and ends
 * excluded. Where none covers, edits and change points fall back to a base layout passed in. Edits
 * return a new list and leave their input alone, so tests feed one result into the next.
 */
#include "project/src/camera_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

LayoutItem span(std::uint64_t id, double a, double b, CameraLayout l, bool disabled = false) {
  return LayoutItem{id, a, b, l, disabled};
}

TEST(CameraLayouts, LayoutInForceAtATime) {
  using L = CameraLayout;
  const std::vector<LayoutItem> both = {span(1, 0, 10000, L::Bubble), span(2, 4000, 6000, L::Fullscreen)};
  const std::vector<LayoutItem> b_off = {span(1, 0, 10000, L::Bubble), span(2, 4000, 6000, L::Fullscreen, true)};
  const std::vector<LayoutItem> all_off = {span(1, 0, 10000, L::Bubble, true), span(2, 4000, 6000, L::Fullscreen, true)};
  const std::vector<LayoutItem> hidden = {span(1, 0, 10000, L::Hidden)};
  struct Case {
    const std::vector<LayoutItem>* items;
    double t;
    std::optional<L> want;
  } cases[] = {
      {&both, 5000, L::Fullscreen}, {&both, 6000, L::Bubble}, {&both, 10000, std::nullopt},
      {&both, -1, std::nullopt},    {&b_off, 5000, L::Bubble}, {&all_off, 5000, std::nullopt},
      {&hidden, 1, L::Hidden},  // a covering "hidden" span differs from none
  };
  // At 6000 the second span has just ended and the first shows again; at 10000 both are over.
  // Switching the second off lets the first through at 5000.
  for (const auto& c : cases) EXPECT_EQ(camera_layout_at(*c.items, c.t), c.want) << c.t;
  EXPECT_EQ(camera_layout_at({}, 0), std::nullopt);
}

// The "disabled" key is written when true and left out otherwise, and the array form may stop
// before it. An id has to be a whole number from 0 up; 2.5 and -1 fail with different messages.
TEST(CameraLayouts, JsonForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"id": 3, "sourceStartMs": 0, "sourceEndMs": 1000, "layout": "cutout"})",
       R"({"id":3,"sourceStartMs":0.0,"sourceEndMs":1000.0,"layout":"cutout"})"},
      {R"({"id": 3, "sourceStartMs": 0, "sourceEndMs": 1000, "layout": "cutout", "disabled": true})",
       R"({"id":3,"sourceStartMs":0.0,"sourceEndMs":1000.0,"layout":"cutout","disabled":true})"},
      {R"([4, 1.5, 2, "sideBySide"])", R"({"id":4,"sourceStartMs":1.5,"sourceEndMs":2.0,"layout":"sideBySide"})"},
      {R"({"id": 2.5, "sourceStartMs": 0, "sourceEndMs": 1, "layout": "bubble"})",
       "invalid type: floating point `2.5`, expected u64"},
      {R"({"id": -1, "sourceStartMs": 0, "sourceEndMs": 1, "layout": "bubble"})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "layout": "corner"})",
       "unknown variant `corner`, expected one of `hidden`, `bubble`, `sideBySide`, `fullscreen`, `cutout`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1})", "missing field `layout`"},
  };
  for (const auto& c : cases) {
    auto r = json::from_value<LayoutItem>(*json::parse(c.in));
    EXPECT_EQ(r ? json::to_compact(*r) : r.error().to_string(), c.out) << c.in;
  }
}


using L = CameraLayout;
using Kind = camera_layouts::SetLayoutOutcome::Kind;

TEST(CameraLayouts, SetLayoutAtAddsChangesOrLeavesSpans) {
  // With no later span to stop it, the new one runs to the total length, 60000.
  auto added = camera_layouts::set_layout_at({}, 10000, L::Bubble, L::Hidden, 60000, 5);
  ASSERT_EQ(added.kind, Kind::Added);
  EXPECT_EQ(added.items, (std::vector<LayoutItem>{span(5, 10000, 60000, L::Bubble)}));
  EXPECT_EQ(added.id, 5u);

  auto again = camera_layouts::set_layout_at(added.items, 10030, L::Bubble, L::Hidden, 60000, 6);
  // Bubble already holds at 10030, so asking for it again changes nothing and the offered id 6
  // stays unused.
  EXPECT_EQ(again.kind, Kind::Unchanged);
  EXPECT_EQ(again.items, added.items);

  auto changed = camera_layouts::set_layout_at(added.items, 10020, L::Cutout, L::Hidden, 60000, 6);
  // A time 20 ms after a span's start counts as its start. The whole span changes layout and keeps
  // id 5, where a cut would leave a 20 ms sliver.
  EXPECT_EQ(changed.kind, Kind::Changed);
  EXPECT_EQ(changed.id, 5u);
  EXPECT_EQ(changed.items, (std::vector<LayoutItem>{span(5, 10000, 60000, L::Cutout)}));

  // The base layout inside a span cuts it and adds nothing.
  auto cut = camera_layouts::set_layout_at(added.items, 30000, L::Hidden, L::Hidden, 60000, 6);
  // The span keeps its part before 30000. The rest, up to 60000, is dropped and not split off, so
  // the base layout holds from there on.
  EXPECT_EQ(cut.kind, Kind::Cut);
  EXPECT_EQ(cut.items, (std::vector<LayoutItem>{span(5, 10000, 30000, L::Bubble)}));

  // A span that would be shorter than 100 ms is not made, and no cut stays.
  auto late = camera_layouts::set_layout_at(added.items, 59940, L::Fullscreen, L::Hidden, 60000, 6);
  EXPECT_EQ(late.kind, Kind::Unchanged);
  EXPECT_EQ(late.items, added.items);
}

TEST(CameraLayouts, SetLayoutAtStopsAtTheNextSpan) {
  // The enabled span at 40000 limits the new one although it stands first in the list. The one at
  // 10050 is nearer but disabled, so it is no obstacle.
  std::vector<LayoutItem> items{span(1, 40000, 50000, L::Bubble), span(2, 10050, 12000, L::Fullscreen, true)};
  auto r = camera_layouts::set_layout_at(items, 10000, L::Cutout, L::Hidden, 60000, 9);
  ASSERT_EQ(r.kind, Kind::Added);
  EXPECT_EQ(r.items.back(), span(9, 10000, 40000, L::Cutout));
}

TEST(CameraLayouts, SetLayoutBetween) {
  // The two times may come in either order; 20000 and 10000 give a span from 10000 to 20000.
  auto [one, id1] = camera_layouts::set_layout_between({}, 20000, 10000, L::Bubble, L::Hidden, 3);
  EXPECT_EQ(one, (std::vector<LayoutItem>{span(3, 10000, 20000, L::Bubble)}));
  EXPECT_EQ(id1, 3u);
  // The new edges lie 30 and 40 ms inside the old ones. What would be left on either side is too
  // short to keep, so the old span is moved and relabelled under its own id 3, and 9 is not used.
  auto [two, id2] = camera_layouts::set_layout_between(one, 10030, 19960, L::Cutout, L::Hidden, 9);
  EXPECT_EQ(two, (std::vector<LayoutItem>{span(3, 10030, 19960, L::Cutout)}));
  EXPECT_EQ(id2, 3u);
  // Setting the base layout clears the range and adds no span, so there is no id to return. The 10
  // ms left over at the front goes as well.
  auto [gone, id3] = camera_layouts::set_layout_between(two, 10040, 19970, L::Hidden, L::Hidden, 9);
  EXPECT_TRUE(gone.empty());
  EXPECT_FALSE(id3);

  // Inside a span: the head keeps the id, the tail takes new_id + 1.
  auto [split, id4] =
      camera_layouts::set_layout_between({span(7, 10000, 20000, L::Bubble)}, 12000, 15000, L::Cutout, L::Hidden, 20);
  // The new span goes last in the list. A split uses two ids, 20 and 21, so the caller must treat
  // both as taken.
  EXPECT_EQ(split, (std::vector<LayoutItem>{span(7, 10000, 12000, L::Bubble), span(21, 15000, 20000, L::Bubble),
                                            span(20, 12000, 15000, L::Cutout)}));
  EXPECT_EQ(id4, 20u);

  // Pieces under 100 ms go; a 99 ms span is not made. Disabled spans are cut too.
  auto [small, id5] = camera_layouts::set_layout_between(
      {span(1, 9940, 10500, L::Bubble), span(2, 10400, 10600, L::Fullscreen, true)}, 10000, 10099, L::Cutout,
      L::Hidden, 30);
  // Span 1 loses its 60 ms head, and its tail from 10099 takes id 31.
  EXPECT_EQ(small, (std::vector<LayoutItem>{span(31, 10099, 10500, L::Bubble), span(2, 10400, 10600, L::Fullscreen, true)}));
  // No id comes back for the 99 ms span, though the range it asked for has been cleared.
  EXPECT_FALSE(id5);
}

TEST(CameraLayouts, RemoveHandsTheTimeToTheSpanBefore) {
  std::vector<LayoutItem> items{span(1, 10000, 20030, L::Bubble), span(2, 20000, 30000, L::Cutout)};
  // Span 1 reaches 30 ms past the removed span's start, so the two count as adjoining and it is
  // stretched to 30000.
  EXPECT_EQ(camera_layouts::remove(items, 2), (std::vector<LayoutItem>{span(1, 10000, 30000, L::Bubble)}));
  items[0].source_end_ms = 19900;
  // With a gap of 100 ms the spans no longer adjoin, and the freed time goes to the base layout.
  EXPECT_EQ(camera_layouts::remove(items, 2), (std::vector<LayoutItem>{span(1, 10000, 19900, L::Bubble)}));
  EXPECT_EQ(camera_layouts::remove(items, 42), items);
}

TEST(CameraLayouts, ChangePoints) {
  using C = camera_layouts::LayoutChange;
  EXPECT_EQ(camera_layouts::changes({}, L::Hidden, 60000), (std::vector<C>{{std::nullopt, 0, L::Hidden}}));
  // When a span ends with nothing after it, the base layout returns as an entry without an id.
  EXPECT_EQ(camera_layouts::changes({span(4, 0, 5000, L::Bubble)}, L::Hidden, 60000),
            (std::vector<C>{{4, 0, L::Bubble}, {std::nullopt, 5000, L::Hidden}}));
  // Moments closer than 0.5 ms are one (2000.3 folds into 2000, where no span
  // covers); disabled spans give none; the limit cuts.
  std::vector<LayoutItem> items{span(1, 1000, 2000, L::Bubble), span(2, 2000.3, 3000, L::Bubble),
                                span(3, 500, 800, L::Cutout, true), span(4, 3000, 70000, L::Fullscreen)};
  // Span 2 does not show up: its start is folded into 2000, where it does not cover yet, and no
  // later moment brings it in. The moment 3000 is dropped as well, being within 0.5 ms of the
  // limit 3000.2.
  EXPECT_EQ(camera_layouts::changes(items, L::Hidden, 3000.2),
            (std::vector<C>{{std::nullopt, 0, L::Hidden}, {1, 1000, L::Bubble}, {std::nullopt, 2000, L::Hidden}}));
}

// Over random lists (overlapping, out of order, switched off, empty or
// reversed spans) the change points agree with the plain rule: at each
// moment the last enabled span in the list that covers it.
TEST(CameraLayouts, ChangePointsFollowTheLastCoveringSpan) {
  // The fixed seed lets a failing round be repeated with the same library.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(0, 60000), len(-500, 9000);
  std::uniform_int_distribution<int> kind(0, 4), coin(0, 5);
  for (int round = 0; round < 200; ++round) {
    std::vector<LayoutItem> items;
    // List lengths run from 0 to 39 and come round five times in the 200 rounds.
    for (int i = 0, n = round % 40; i < n; ++i) {
      const double a = at(rng);
      items.push_back(span(std::uint64_t(i + 1), a, a + len(rng), CameraLayout(kind(rng)), coin(rng) == 0));
    }
    const auto got = camera_layouts::changes(items, CameraLayout::Bubble, 50000);
    // Time 0 is a moment even when no span starts there, since the result has to say what holds
    // from the beginning.
    std::vector<double> moments{0};
    for (const auto& i : items)
      if (!i.disabled)
        for (double t : {i.source_start_ms, i.source_end_ms})
          if (t < 50000 - 0.5) moments.push_back(t);
    std::sort(moments.begin(), moments.end());
    std::vector<camera_layouts::LayoutChange> want;
    double last = -1;
    for (double t : moments) {
      // The distance is taken from the last moment kept, not from the one just skipped: of 2000,
      // 2000.4 and 2000.8, the first and third stay. The starting value of -1 lets the first
      // moment through.
      if (last >= 0 && t - last < 0.5) continue;
      last = t;
      camera_layouts::LayoutChange plain{std::nullopt, t, CameraLayout::Bubble};
      // Walking backwards makes the first hit the last covering span. The test before the
      // decrement stops the unsigned index at 0. A reversed span fails the comparison at any time,
      // so it covers nothing.
      for (std::size_t i = items.size(); i-- > 0;)
        if (!items[i].disabled && items[i].source_start_ms <= t && t < items[i].source_end_ms) {
          plain = {items[i].id, t, items[i].layout};
          break;
        }
      // A new entry needs a change of layout. When another span takes over with the same layout,
      // the earlier entry and its id stand.
      if (want.empty() || want.back().layout != plain.layout) want.push_back(plain);
    }
    ASSERT_EQ(got, want) << round;
  }
}

// The four-way chooser reads its labels in the packed order; a byte that
// names no layout reads as hidden rather than running off the table.
TEST(CameraLayouts, ChoiceLabelsFollowThePackedOrder) {
  using camera_layouts::ChoiceLabel;
  // Labels come out in the order the layouts were given to pack.
  const auto labels = camera_layouts::choice_labels(
      camera_layouts::pack(CameraLayout::Cutout, CameraLayout::Hidden, CameraLayout::SideBySide, CameraLayout::Bubble));
  EXPECT_EQ(labels[0], (ChoiceLabel{"Cutout", "You without your background, over the screen"}));
  EXPECT_EQ(labels[1], (ChoiceLabel{"Hidden", "Only the screen"}));
  EXPECT_EQ(labels[2], (ChoiceLabel{"Side by side", "You next to the screen"}));
  EXPECT_EQ(labels[3], (ChoiceLabel{"Corner", "You in a shape over the screen"}));
  // The first choice sits in the lowest byte, so label 0 is Full screen. Label 2 reads the byte
  // FF, which matches no layout, and label 3 the top byte, 03.
  const auto odd = camera_layouts::choice_labels(0x03FF0000u | static_cast<std::uint32_t>(CameraLayout::Fullscreen));
  EXPECT_EQ(odd[0], (ChoiceLabel{"Full screen", "Only you, filling the frame"}));
  EXPECT_EQ(odd[2].name, "Hidden");
  EXPECT_EQ(odd[3].name, "Full screen");
}

}  // namespace
}  // namespace palvoro
