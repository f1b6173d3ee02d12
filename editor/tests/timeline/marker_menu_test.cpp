// A marker's menu on the ruler: its name is edited in place, Enter renames
// it as one undo step (trimmed of white space), Escape keeps the old name.
#include <gtest/gtest.h>

#include "editor/src/state/edits/marker_edits.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"

namespace palvoro::test {
namespace {

class MarkerMenu : public TimelineFrameFixture {
 protected:
  void SetUp() override {
    TimelineFrameFixture::SetUp();
    open_project();
    editor.project->playhead_ms = 3000;
    id = edits::add_marker(*editor.project).value_or(0);
    editor.project->playhead_ms = 0;
    frame();
    frame();
  }
  ui_kit::Vec2 flag() const {
    return {editor.timeline->vp.x_of(3000) + 5, editor.timeline->ruler_rect.min.y + 7};
  }
  const Marker& marker() const { return editor.project->project.markers.front(); }
  // Focuses the name field, types `text` over the name and presses `key`.
  void type_name(const std::string& text, ui_kit::Key key) {
    open_menu(flag());
    const ui_kit::AccessNode* field = node("Marker name");
    ASSERT_TRUE(field);
    const ui_kit::Vec2 c = field->rect.center();
    frame(at(c, false));
    frame(at(c, true));
    frame(at(c, false));
    ui_kit::FrameInput typed = at(c, false);
    typed.text = text;
    frame(typed);
    ui_kit::FrameInput pressed = at(c, false);
    pressed.keys = {ui_kit::KeyPress{key}};
    frame(pressed);
    frame();
  }
  std::uint64_t id = 0;
};

TEST_F(MarkerMenu, EnterRenamesTheMarkerAndEscapeKeepsItsName) {
  ASSERT_EQ(marker().label, "Marker 1");
  type_name("  Intro  ", ui_kit::Key::Enter);
  EXPECT_EQ(marker().label, "Intro");
  ASSERT_TRUE(editor.project->journal.head_label());
  EXPECT_EQ(*editor.project->journal.head_label(), "Rename marker");
  EXPECT_FALSE(node("Jump here")) << "the menu closes once renamed";
  const std::size_t steps = editor.project->journal.entries.size();

  type_name("Outro", ui_kit::Key::Escape);
  EXPECT_EQ(marker().label, "Intro");
  EXPECT_EQ(editor.project->journal.entries.size(), steps);
  // Undo brings the old name back.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(marker().label, "Marker 1");
}

// The flag's tooltip shows while the pointer rests on it, and goes once the
// menu opens there: the menu's heading (the marker's name) is not covered.
TEST_F(MarkerMenu, TheTooltipGivesWayToTheMenu) {
  const auto tooltip_shown = [this] {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.layer == ui_kit::Layer::Tooltip && shape.kind == ui_kit::ShapeKind::Text &&
          shape.text.rfind("Marker 1 \u00b7 ", 0) == 0)
        return true;
    return false;
  };
  bool shown = false;
  for (int i = 0; i < 90 && !shown; ++i) {
    frame(at(flag(), false));
    shown = tooltip_shown();
  }
  ASSERT_TRUE(shown) << "the flag has no tooltip";
  open_menu(flag());
  ASSERT_TRUE(node("Jump here")) << "the menu did not open";
  for (int i = 0; i < 60; ++i) {
    frame(at(flag(), false));
    EXPECT_FALSE(tooltip_shown()) << "the tooltip lies over the open menu, frame " << i;
    if (tooltip_shown()) break;
  }
  EXPECT_TRUE(node("Jump here")) << "the menu closed by itself";
}

// A flag dragged along the ruler moves its marker to the recording under
// the pointer as one undo step; a plain click only moves the playhead.
TEST_F(MarkerMenu, DraggingAFlagMovesItsMarker) {
  const double before = marker().source_ms;
  const ui_kit::Vec2 from = flag();
  const ui_kit::Vec2 to{editor.timeline->vp.x_of(6000) + 5, from.y};
  frame(at(from, false));
  frame(at(from, true));
  for (int i = 1; i <= 4; ++i) frame(at({from.x + (to.x - from.x) * float(i) / 4, from.y}, true));
  frame(at(to, false));
  frame();
  EXPECT_NEAR(marker().source_ms, before + 3000, 2 / editor.timeline->vp.px_per_ms + 1);
  ASSERT_TRUE(editor.project->journal.head_label());
  EXPECT_EQ(*editor.project->journal.head_label(), "Move marker");
  ASSERT_TRUE(editor.project->undo());
  EXPECT_DOUBLE_EQ(marker().source_ms, before);

  const std::size_t steps = editor.project->journal.entries.size();
  frame(at(flag(), false));
  frame(at(flag(), true));
  frame(at(flag(), false));
  frame();
  EXPECT_DOUBLE_EQ(marker().source_ms, before);
  EXPECT_EQ(editor.project->journal.entries.size(), steps);
  EXPECT_NEAR(editor.project->playhead_ms, 3000, 1);
}

}  // namespace
}  // namespace palvoro::test
