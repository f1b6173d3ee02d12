// The clip menu in whole editor frames: what it greys out where, moving a
// clip and one speed for every clip; its speed row under "Speed" (a slider
// and the presets, the clip's own speed marked), a choice applied to the
// selection when the clicked clip is in it and to that clip alone
// otherwise, one undo step each.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

class ClipSpeedMenu : public TimelineFrameFixture {
 protected:
  void click(ui_kit::Vec2 p, bool secondary = false) {
    frame(at(p, false));
    frame(at(p, !secondary, secondary));
    frame(at(p, false));
    frame(at(p, false));
  }
  const ui_kit::AccessNode* row(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if ((n.role == ui_kit::Role::MenuItem || n.role == ui_kit::Role::MenuItemCheckBox) && n.label == label) return &n;
    return nullptr;
  }
  ui_kit::Vec2 clip_centre(double ms) {
    for (const auto& r : editor.timeline->rows)
      if (r.id == "clips") return {editor.timeline->vp.x_of(ms), r.body.center().y};
    ADD_FAILURE() << "no clips lane";
    return {};
  }
  const ui_kit::AccessNode* option(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::RadioButton && n.label == label) return &n;
    return nullptr;
  }
  // Right-clicks the clip at `ms` and picks the preset `label` in its menu.
  void choose(double ms, const std::string& label) {
    click(clip_centre(ms), true);
    const ui_kit::AccessNode* pick = option(label);
    ASSERT_TRUE(pick) << "no " << label << " preset";
    click(pick->rect.center());
  }
  EditorState& s() { return *editor.project; }
};

TEST_F(ClipSpeedMenu, AChoiceAppliesToTheSelectionOrToTheClickedClipAlone) {
  Slice a = Slice::source(0, 3000), b = Slice::source(3000, 6000), c = Slice::source(6000, 9000);
  a.time_scale = 1 / 1.25;
  open_project_with(project_with(9000, {a, b, c}));
  ASSERT_TRUE(editor.project);
  frame();
  frame();

  // The menu itself holds the speed: a slider over the clip's 1.25× and the
  // presets, none of which it matches; no submenu.
  click(clip_centre(1000), true);
  EXPECT_FALSE(row("Speed")) << "the speed is a row of the menu, not a submenu";
  const ui_kit::AccessNode* slider = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.role == ui_kit::Role::Slider && n.label == "Speed") slider = &n;
  ASSERT_TRUE(slider);
  EXPECT_NE(slider->value.find("1.25"), std::string::npos) << slider->value;
  for (const char* label : {"0.5\xC3\x97", "1\xC3\x97", "1.5\xC3\x97", "2\xC3\x97", "3\xC3\x97", "4\xC3\x97"}) {
    const ui_kit::AccessNode* r = option(label);
    ASSERT_TRUE(r) << label;
    EXPECT_FALSE(r->checked) << label;
  }
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "clip-menu-speed.png").string()));
  frame(at({5, 5}, false));
  click({5, 5});

  // The second and third clips selected; a choice on the second speeds both.
  const auto ids = s().clips.ids;
  s().select_item(SelectionKind::Clip, ids[1]);
  s().multi_selection = {{SelectionKind::Clip, ids[2]}};
  const double b_start = 3000 / 1.25;
  choose(b_start + 1000, "2\xC3\x97");
  EXPECT_DOUBLE_EQ(s().project.slices[1].time_scale, 0.5);
  EXPECT_DOUBLE_EQ(s().project.slices[2].time_scale, 0.5);
  EXPECT_DOUBLE_EQ(s().project.slices[0].time_scale, 1 / 1.25);
  const std::size_t steps = s().journal.entries.size();

  // The first clip is not among them: only it changes, and its menu marks 1×
  // once it plays at 1×.
  s().select_item(SelectionKind::Clip, ids[1]);
  s().multi_selection = {{SelectionKind::Clip, ids[2]}};
  choose(500, "1\xC3\x97");
  EXPECT_DOUBLE_EQ(s().project.slices[0].time_scale, 1);
  EXPECT_DOUBLE_EQ(s().project.slices[1].time_scale, 0.5);
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  click(clip_centre(500), true);
  ASSERT_TRUE(option("1\xC3\x97"));
  EXPECT_TRUE(option("1\xC3\x97")->checked);
}

// Which rows are greyed out, as (clip to open, playhead) against the rows
// that cannot be used there.
TEST_F(ClipSpeedMenu, TheClipMenuGreysWhatCannotBeDoneThere) {
  // The first two clips meet in the recording; the third plays at half speed
  // (6–10 s of the output), so nothing merges with it.
  Slice slow = Slice::source(7000, 9000);
  slow.time_scale = 2;
  open_project_with(project_with(9000, {Slice::source(0, 3000), Slice::source(3000, 6000), slow}));
  ASSERT_TRUE(editor.project);
  frame();
  frame();
  const std::vector<std::string> rows = {"Split at playhead", "Hold frame at playhead", "Apply speed to all clips",
                                         "Merge with next", "Merge with previous", "Reset trim", "Delete",
                                         "Ripple delete", "Move earlier", "Move later"};
  struct Case {
    double clip_ms, playhead;
    std::vector<std::string> greyed;
  };
  const std::vector<Case> cases = {
      {1500, 1500, {"Merge with previous", "Move earlier"}},
      {4500, 3040, {"Split at playhead", "Merge with next"}},
      {4500, 5960, {"Split at playhead", "Merge with next"}},
      {8000, 11000, {"Split at playhead", "Merge with next", "Merge with previous", "Move later"}},
  };
  for (const Case& c : cases) {
    s().set_playhead_clamped(c.playhead);
    click(clip_centre(c.clip_ms), true);
    for (const std::string& label : rows) {
      const ui_kit::AccessNode* r = row(label);
      ASSERT_TRUE(r) << label;
      const bool greyed = std::find(c.greyed.begin(), c.greyed.end(), label) != c.greyed.end();
      EXPECT_EQ(r->disabled, greyed) << label << " on the clip at " << c.clip_ms;
    }
    EXPECT_FALSE(row("Swap this part for")) << "one take only";
    click({640, 200});
  }

  // Move later is one step; so is one speed for every clip.
  const std::vector<Slice> before = s().project.slices;
  click(clip_centre(1500), true);
  click(row("Move later")->rect.center());
  ASSERT_EQ(s().project.slices.size(), 3u);
  EXPECT_EQ(s().project.slices[1], before[0]);
  EXPECT_EQ(*s().journal.head_label(), "Move clip");
  edits::set_clip_speed(s(), std::vector<std::size_t>{0}, 2);
  frame();
  click(clip_centre(500), true);
  click(row("Apply speed to all clips")->rect.center());
  for (const Slice& sl : s().project.slices) EXPECT_DOUBLE_EQ(sl.time_scale, 0.5);
}

TEST_F(ClipSpeedMenu, WithOneClipNothingRemovesOrMovesIt) {
  open_project_with(project_with(9000));
  ASSERT_TRUE(editor.project);
  frame();
  frame();
  s().set_playhead_clamped(4000);
  click(clip_centre(4000), true);
  for (const char* label : {"Apply speed to all clips", "Delete", "Ripple delete", "Move earlier", "Move later"}) {
    ASSERT_TRUE(row(label)) << label;
    EXPECT_TRUE(row(label)->disabled) << label;
  }
  EXPECT_FALSE(row("Split at playhead")->disabled);
}

}  // namespace
}  // namespace palvoro::test
