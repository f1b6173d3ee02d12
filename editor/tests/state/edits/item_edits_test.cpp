// Zoom, camera layout, mask and loupe edits: the pure list rules with tables,
// then the commands over a session (labels, ids from the project's counter,
// selection, one undo step each).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Edits to timed items are checked in two layers: functions that take a list and return a changed
// one, then commands that act on the fixture's session and leave a label, a step and a selection.
// This builder supplies zooms to both; a slide id as its last argument ties the zoom to a slide,
// which limits what the edits may do to it. Tests that expect particular new ids set next_zoom_id
// before opening the project, since layouts, masks and loupes draw from that counter too.
ZoomItem zoom(std::uint64_t id, double start, double end, double level = 2.0, ZoomMode mode = ZoomAuto{},
              std::optional<std::uint64_t> slide = std::nullopt) {
  ZoomItem z;
  z.id = id;
  z.source_start_ms = start;
  z.source_end_ms = end;
  z.level = level;
  z.mode = mode;
  z.slide = slide;
  return z;
}

TEST(ZoomEdits, FlagLabelsFollowTheInstantSwitchFirst) {
  struct Case {
    Switch instant, disabled;
    const char* label;
  } cases[] = {
      {Switch::Off, Switch::On, "Animated zoom"},  {Switch::On, Switch::On, "Instant zoom"},
      {Switch::Keep, Switch::On, "Disable zoom"},  {Switch::Keep, Switch::Off, "Enable zoom"},
      {Switch::Keep, Switch::Keep, "Enable zoom"},
  };
  // An instant value other than Keep decides the label alone. With Keep, only disabled On reads
  // "Disable zoom"; Off and Keep both read "Enable zoom".
  for (const auto& c : cases) EXPECT_EQ(zoom_flags_label(c.instant, c.disabled), c.label);
  const std::uint64_t ids[] = {2};
  // Zoom 1 is not among the ids, so it must come back without the instant flag.
  auto list = zooms_with_flags({zoom(1, 0, 1000), zoom(2, 2000, 3000)}, ids, Switch::On, Switch::On);
  EXPECT_FALSE(list[0].instant);
  EXPECT_TRUE(list[1].instant);
  EXPECT_TRUE(list[1].disabled);
}

TEST(ZoomEdits, ApplyToAll) {
  struct Case {
    const char* name;
    std::vector<ZoomItem> list;
    std::size_t changed;
  } cases[] = {
      {"all alike already",
       {zoom(1, 0, 1000, 2.5), zoom(2, 2000, 3000, 2.5), zoom(3, 4000, 5000, 2.5), zoom(4, 6000, 7000, 2.5)},
       0},
      {"another target counts",
       {zoom(1, 0, 1000, 2, ZoomManual{{0.2, 0.3}}), zoom(2, 2000, 3000, 2, ZoomManual{{0.2, 0.4}})},
       1},
      {"a slide zoom gives its amount only",
       {zoom(1, 0, 1000, 3, ZoomManual{{0.5, 0.5}}, 9), zoom(2, 2000, 3000, 2, ZoomAuto{})},
       1},
      {"a NaN amount differs", {zoom(1, 0, 1000, 2), zoom(2, 2000, 3000, std::nan(""))}, 1},
  };
  // Zoom 1 is the source, and changed counts the other zooms that differed from it. A target that
  // differs only in y, 0.3 against 0.4, counts. NaN equals nothing, so that zoom counts too and
  // takes level 2.
  for (const auto& c : cases) {
    auto applied = zoom_applied_to_all(c.list, 1);
    EXPECT_EQ(applied.changed, c.changed) << c.name;
    for (const auto& z : applied.list) {
      if (z.id == 1 || c.changed == 0) continue;
      EXPECT_EQ(z.level, c.list[0].level) << c.name;
    }
  }
  // The source sits on slide 9, so its manual target is not handed on: zoom 2 goes from level 2 to
  // 3 but stays automatic.
  auto slide_source = zoom_applied_to_all(cases[2].list, 1);
  EXPECT_TRUE(std::holds_alternative<ZoomAuto>(slide_source.list[1].mode));
  // A source id that is not in the list changes nothing.
  EXPECT_EQ(zoom_applied_to_all(cases[0].list, 42).changed, 0u);
}

TEST(CameraLayoutEdits, ShortestSpanIs100Ms) {
  const std::vector<LayoutItem> list{{1, 0, 40, CameraLayout::Bubble, false}};
  // Changing only the kind also stretches the 40 ms block to the 100 ms minimum.
  EXPECT_EQ(layout_kind_set(list, 1, CameraLayout::Fullscreen)[0].source_end_ms, 100);
  // A 50 ms span keeps its start, and the end moves out from 1050 to 1100.
  auto moved = layout_span_set(list, 1, 1000, 1050);
  EXPECT_EQ(moved[0].source_start_ms, 1000);
  EXPECT_EQ(moved[0].source_end_ms, 1100);
  EXPECT_EQ(layout_span_set(list, 1, std::nan(""), 50), list) << "a time that is not a number is refused";
  EXPECT_EQ(camera_layout_name(CameraLayout::SideBySide), "Side by side");
}

TEST(SplitEdits, SplitItemKeepsEachSideLongEnough) {
  const std::vector<ZoomItem> zooms{zoom(1, 1000, 3000)};
  // The cut at 1050 would leave 50 ms on the left, under the minimum of 100 passed as the fourth
  // argument.
  EXPECT_FALSE(split_item(zooms, 1, 1050, 100, 7));
  auto split = split_item(zooms, 1, 2000, 100, 7);
  ASSERT_TRUE(split);
  ASSERT_EQ(split->size(), 2u);
  EXPECT_EQ((*split)[0].source_end_ms, 2000);
  EXPECT_EQ((*split)[1].id, 7u);
  EXPECT_EQ((*split)[1].source_start_ms, 2000);
  EXPECT_EQ((*split)[1].source_end_ms, 3000);
  EXPECT_FALSE(split_item(zooms, 1, std::nan(""), 100, 7));

  const std::vector<MagnifierItem> loupes{{1, 0, 900, 2, 0.16, false}};
  // A 900 ms loupe cannot give two parts of 500 ms. Even the middle cut leaves 450 on each side,
  // so no time works.
  for (double at : {100.0, 450.0, 800.0}) EXPECT_FALSE(split_item(loupes, 1, at, 500, 7)) << at;
  const std::vector<LayoutItem> layouts{{1, 0, 900, CameraLayout::Bubble, false}};
  // The same 450 ms halves pass when the minimum is 100, so the limit comes from the caller and
  // not from the item.
  EXPECT_TRUE(split_item(layouts, 1, 450, 100, 7));
}

TEST(MaskEdits, LoupeAndBounds) {
  const std::vector<TakeSpan> takes{{std::nullopt, 1, 0, 10000}};
  // 5000 lies inside the take, so the take's end is the bound; 15000 lies in no take and falls
  // back to the 20000 passed in.
  EXPECT_EQ(end_bound_at(takes, 5000, 20000), 10000);
  EXPECT_EQ(end_bound_at(takes, 15000, 20000), 20000);
  // A loupe lasts 3000 ms unless the bound cuts it: 9000 + 3000 is clipped to 10000. From 9700
  // only 300 ms remain, so the 500 ms minimum wins and the end passes the bound, at 10200. A bound
  // that is NaN or minus infinity is ignored and the full 3000 stays.
  EXPECT_EQ(loupe_at(1, 9000, 10000).source_end_ms, 10000);
  EXPECT_EQ(loupe_at(1, 9700, 10000).source_end_ms, 10200);
  EXPECT_EQ(loupe_at(1, 0, std::nan("")).source_end_ms, 3000);
  EXPECT_EQ(loupe_at(1, 0, -std::numeric_limits<double>::infinity()).source_end_ms, 3000);
}

class ItemStateTest : public EditFixture {};

TEST_F(ItemStateTest, ZoomCommands) {
  Project p = test::project_with(20000);
  p.zooms = {zoom(1, 1000, 3000), zoom(2, 0, 1000, 2, ZoomManual{{0.5, 0.5}}, 5)};
  open(p);
  // Zoom 2 belongs to slide 5. The refusal must also leave no pending label behind, which is
  // checked along with the step count.
  set_zoom_mode(s, 2, ZoomFollowMouse{});
  EXPECT_EQ(steps(), 0u) << "a slide zoom only takes the manual mode";
  EXPECT_FALSE(s.pending_label);
  set_zoom_mode(s, 1, ZoomFollowMouse{});
  EXPECT_EQ(head_label(), "Zoom: follow mouse");
  const std::uint64_t both[] = {1, 2};
  // Keep for both flags asks for no change, so the step count stays at 1.
  set_zoom_flags(s, both, Switch::Keep, Switch::Keep);
  EXPECT_EQ(steps(), 1u);
  set_zoom_flags(s, both, Switch::On, Switch::On);
  EXPECT_EQ(head_label(), "Instant zoom");
  // The return value counts the zooms that changed; the call before had disabled both.
  EXPECT_EQ(set_all_zooms_disabled(s, false), 2u);
  EXPECT_EQ(head_label(), "Enable zoom");

  Project empty = test::project_with(20000);
  open(empty);
  EXPECT_EQ(set_all_zooms_disabled(s, true), 0u);
  EXPECT_EQ(steps(), 0u);
}

TEST_F(ItemStateTest, CameraLayoutCommands) {
  Project p = test::project_with(30000);
  p.camera_layouts = {{1, 2000, 20000, CameraLayout::Bubble, false}, {2, 25000, 26000, CameraLayout::Hidden, true}};
  p.next_zoom_id = 10;
  open(p);
  // The fixture opens with default styles, so the default layout is set afterwards. The later
  // paint with Hidden relies on it.
  s.style.camera.default_layout = CameraLayout::Hidden;

  // Time 5000 falls inside block 1 (2000 to 20000), which now ends there, and the new block takes
  // id 10 from the counter.
  auto [result, id] = paint_camera_layout(s, 5000, CameraLayout::Fullscreen);
  EXPECT_EQ(result, PaintResult::Added);
  EXPECT_EQ(id, 10u);
  EXPECT_EQ(s.project.next_zoom_id, 11u);
  EXPECT_EQ(head_label(), "Camera: Full screen");
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::CameraLayout, 10}));
  EXPECT_EQ(s.project.camera_layouts[0].source_end_ms, 5000);
  EXPECT_EQ(camera_layout_at_output(s, 6000), CameraLayout::Fullscreen);

  // Painting the default inside a block cuts it and adds nothing.
  auto cut = paint_camera_layout(s, 3000, CameraLayout::Hidden);
  EXPECT_EQ(cut.first, PaintResult::CutOnly);
  EXPECT_EQ(s.selected.kind, SelectionKind::None);
  EXPECT_EQ(s.project.next_zoom_id, 11u);

  // A mixed selection switches off; pressing again switches on.
  const std::uint64_t ids[] = {10, 2};
  // Block 10 is on and block 2 starts off. The result is 1 when the blocks were switched off, 0
  // when switched on and 2 when no id matched.
  EXPECT_EQ(set_camera_layouts_enabled(s, ids), 1);
  EXPECT_EQ(head_label(), "Disable camera layout");
  EXPECT_EQ(set_camera_layouts_enabled(s, ids), 0);
  EXPECT_EQ(head_label(), "Enable camera layout");
  const std::uint64_t none[] = {77};
  EXPECT_EQ(set_camera_layouts_enabled(s, none), 2);

  // No block under the playhead: the project default changes.
  s.select_item(SelectionKind::None, 0);
  s.playhead_ms = 29000;
  EXPECT_EQ(apply_camera_layout(s, CameraLayout::Cutout), "default");
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::Cutout);
  EXPECT_EQ(head_label(), "Camera layout");
  s.select_item(SelectionKind::CameraLayout, 10);
  EXPECT_EQ(apply_camera_layout(s, CameraLayout::Bubble), "block");

  const std::size_t before = steps();
  // Blocks 1, 10 and 2. A remainder left behind by the cut at 3000 would have made four.
  EXPECT_EQ(s.project.camera_layouts.size(), 3u);
  EXPECT_EQ(remove_all_camera_layouts(s), 3u);
  EXPECT_EQ(head_label(), "Remove all camera layouts");
  EXPECT_EQ(remove_all_camera_layouts(s), 0u);
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(ItemStateTest, MasksAndLoupesShareTheIdCounter) {
  Project p = test::project_with(10000);
  p.zooms = {zoom(1, 4000, 4200), zoom(2, 0, 1000, 2, ZoomManual{}, 3)};
  p.next_zoom_id = 20;
  open(p);
  // The fixture's recording carries only a duration. The new mask is 350 by 80 pixels stored as
  // fractions, so it needs the video size.
  s.recording.video_width = 1920;
  s.recording.video_height = 1080;
  s.playhead_ms = 9000;
  const auto first = add_mask_at_playhead(s, MaskKind::Blur);
  EXPECT_EQ(first, 20u);
  const Mask& m = s.project.masks[0];
  EXPECT_EQ(m.source_end_ms, 10000) << "ends with the recording";
  EXPECT_NEAR(m.rect.width, 350.0 / 1920, 1e-9);
  EXPECT_NEAR(m.rect.height, 80.0 / 1080, 1e-9);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Mask, 20}));
  s.playhead_ms = 9700;
  EXPECT_EQ(add_mask_at_playhead(s, MaskKind::Redact), 21u);
  EXPECT_EQ(s.project.masks[1].source_end_ms, 10200) << "never under 500 ms";
  EXPECT_EQ(s.project.masks[1].rect, m.rect) << "the look of the mask before";

  // The result is 2 when the zoom cannot take a loupe, 1 when one was added and 0 when it was
  // removed.
  EXPECT_EQ(toggle_loupe_on_zoom(s, 2), 2) << "a zoom on a slide";
  EXPECT_EQ(toggle_loupe_on_zoom(s, 1), 1);
  ASSERT_EQ(s.project.magnifiers.size(), 1u);
  EXPECT_EQ(s.project.magnifiers[0].source_start_ms, 4000);
  // The zoom lasts only 200 ms, 4000 to 4200, so its loupe is stretched to the 500 ms minimum.
  EXPECT_EQ(s.project.magnifiers[0].source_end_ms, 4500);
  EXPECT_EQ(s.project.magnifiers[0].id, 22u);
  // The zoom ends up selected, not the new loupe.
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Zoom, 1}));
  EXPECT_EQ(toggle_loupe_on_zoom(s, 1), 0);
  EXPECT_TRUE(s.project.magnifiers.empty());
  EXPECT_EQ(head_label(), "Remove loupe");

  set_all_masks_disabled(s, true);
  EXPECT_EQ(head_label(), "Disable all masks");
  // Disabled masks are removed and counted as well.
  EXPECT_EQ(remove_all_masks(s), 2u);
  const std::size_t before = steps();
  EXPECT_EQ(remove_all_masks(s), 0u);
  EXPECT_EQ(steps(), before);
}

}  // namespace
}  // namespace palvoro::edits
