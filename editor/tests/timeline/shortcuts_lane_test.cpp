// The shortcuts lane: presses grouped into chips as a table, and in whole
// editor frames a chip clicked to hide its shortcut from the video and its
// menu showing every hidden shortcut again, one undo step each.
#include <gtest/gtest.h>

#include "editor/src/timeline/shortcuts_lane.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::test {
namespace {

using timeline::ShortcutGroup;
using timeline::ShortcutPress;

ShortcutPress at(double ms, const char* label) { return {ms, label, label}; }
ShortcutGroup chip(const char* label, double start, double end, std::uint64_t count) {
  return {label, start, end, count, label};
}

TEST(ShortcutChips, PressesGroupIntoChips) {
  struct Case {
    const char* what;
    std::vector<ShortcutPress> presses;
    double hold, group;
    std::vector<ShortcutGroup> want;
  };
  const Case cases[] = {
      {"one shortcut three times within the group time",
       {at(1000, "A"), at(1500, "A"), at(2400, "A")}, 800, 1000, {chip("A", 1000, 3200, 3)}},
      {"the same shortcut after the group time",
       {at(1000, "A"), at(2500, "A")}, 800, 1000, {chip("A", 1000, 1800, 1), chip("A", 2500, 3300, 1)}},
      {"two shortcuts 100 ms apart: the first ends where the second starts",
       {at(1100, "B"), at(1000, "A")}, 800, 2000, {chip("A", 1000, 1100, 1), chip("B", 1100, 1900, 1)}},
      {"two at the same time: the first keeps 1 ms",
       {at(1000, "A"), at(1000, "B")}, 800, 2000, {chip("A", 1000, 1001, 1), chip("B", 1000, 1800, 1)}},
      {"a hold under 300 ms lasts 300", {at(0, "A")}, 100, 2000, {chip("A", 0, 300, 1)}},
      {"no presses", {}, 800, 2000, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(timeline::shortcuts_lane::group_presses(c.presses, c.hold, c.group), c.want) << c.what;
}

KeyPress press(double ms, std::string characters, std::vector<std::string> modifiers) {
  KeyPress k;
  k.characters = characters;
  k.key_code = 6;  // a letter key: its name comes from the characters
  k.time_ms = ms;
  k.modifiers = std::move(modifiers);
  return k;
}

class ShortcutsLaneFrames : public FrameFixture {
 protected:
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down, bool secondary = false) const {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    in.secondary_down = secondary;
    return in;
  }
  void click(ui_kit::Vec2 p, bool secondary = false) {
    frame(at(p, false));
    frame(at(p, !secondary, secondary));
    frame(at(p, false));
    frame(at(p, false));
  }
  std::optional<ui_kit::Rect> lane() {
    for (const auto& r : editor.timeline->rows)
      if (r.id == "shortcuts") return r.body;
    return std::nullopt;
  }
  const ui_kit::AccessNode* menu_item(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::MenuItem && n.label == label) return &n;
    return nullptr;
  }
  EditorState& s() { return *editor.project; }
};

TEST_F(ShortcutsLaneFrames, AChipHidesItsShortcutAndTheMenuShowsEveryOneAgain) {
  // 0–2 s and 6–10 s of the recording are kept: the press at 7 s shows at 3 s.
  open_project_with(project_with(10000, {Slice::source(0, 2000), Slice::source(6000, 10000)}));
  ASSERT_TRUE(editor.project);
  s().recording.keys = {press(500, "h", {}), press(600, "i", {}), press(4000, "z", {"command"}),
                        press(7000, "z", {"command"}), press(7300, "z", {"command"})};
  frame();
  EXPECT_FALSE(lane()) << "keys on screen are off";
  Style on = s().style;
  on.overlays.shortcuts.enabled = true;
  s().set_style(on, "Keys on screen");
  s().seal();
  frame();
  frame();
  ASSERT_TRUE(lane());

  // Typing makes no chips, the press in the cut none: one chip of two presses.
  const auto groups = timeline::shortcuts_lane::groups(s());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].count, 2u);
  EXPECT_NEAR(groups[0].start, 3000, 1);
  const std::string label = groups[0].label;
  const std::string shown = groups[0].text;
  EXPECT_EQ(shown, "Super+Z");  // as the keys-on-screen overlay writes it

  const auto& vp = editor.timeline->vp;
  const ui_kit::Vec2 chip{vp.x_of(groups[0].start + 200), lane()->center().y};
  const std::size_t before = s().journal.entries.size();
  click(chip);
  EXPECT_EQ(s().style.overlays.shortcuts.hidden, std::vector<std::string>{label});
  EXPECT_EQ(*s().journal.head_label(), "Hide " + shown);
  EXPECT_EQ(s().journal.entries.size(), before + 1);

  click(chip, true);
  EXPECT_TRUE(menu_item("Show " + shown + " in the video"));
  EXPECT_TRUE(menu_item("Go to this press"));
  const ui_kit::AccessNode* all = menu_item("Show every shortcut");
  ASSERT_TRUE(all);
  click(all->rect.center());
  EXPECT_TRUE(s().style.overlays.shortcuts.hidden.empty());
  EXPECT_EQ(*s().journal.head_label(), "Show all shortcuts");
  EXPECT_EQ(s().journal.entries.size(), before + 2);

  // The menu's jump goes to the first press; without hidden shortcuts the
  // menu has no "Show every shortcut".
  click(chip, true);
  EXPECT_FALSE(menu_item("Show every shortcut"));
  const ui_kit::AccessNode* go = menu_item("Go to this press");
  ASSERT_TRUE(go);
  click(go->rect.center());
  EXPECT_NEAR(s().playhead_ms, 3000, 1);
  ASSERT_TRUE(s().undo());
  EXPECT_EQ(s().style.overlays.shortcuts.hidden, std::vector<std::string>{label});
}

}  // namespace
}  // namespace palvoro::test
