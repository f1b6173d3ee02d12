// The Parts tab of the inspector in the whole editor frame: its header
// counts the parts, "Record next part" and "Slide" sit above the takes
// strip, a part is dragged to a new place inside the tab's scroll area, and
// the new part's place follows the playhead. A clip the list selects
// itself leaves the list in view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "editor/src/sidebar/sidebar.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/takes/parts_panel.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Three takes of 2 s. The timeline: take 0 cut in two, take 2, then take 1.
// Output: take 0 over 0–1 s, take 2 over 1–3 s, take 1 over 3–5 s.
Project three_takes() {
  Project p = Project::create("/nonexistent/recording", 6000, {});
  p.slices = {Slice::source(0, 500), Slice::source(500, 1000), Slice::source(4000, 6000), Slice::source(2000, 4000)};
  return p;
}

void lay_takes(EditorState& s) { s.recording.session_ranges = {{0, 0, 2000}, {1, 2000, 4000}, {2, 4000, 6000}}; }

TEST(NextPartPlace, FollowsThePartUnderThePlayhead) {
  EditorState s = EditorState::make(three_takes(), LoadedRecording{}, Style::defaults(), "/nonexistent/demo.palvoro");
  lay_takes(s);
  struct Case {
    double playhead;
    std::optional<double> after;  // source start of the slice the part goes after; none: the end
  };
  const Case cases[] = {
      {200, 500},            // in the first part, which is two slices: after the second
      {1500, 4000},          // in the middle part
      {4000, std::nullopt},  // in the last part
      {5000, std::nullopt},  // at the very end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playhead);
    s.playhead_ms = c.playhead;
    const PartPlacement place = edits::record_target(s);
    if (!c.after) {
      EXPECT_EQ(place.kind, PartPlacement::Kind::End);
      continue;
    }
    ASSERT_EQ(place.kind, PartPlacement::Kind::After);
    EXPECT_EQ(place.first.source_start_ms, *c.after);
  }
  s.project.slices.clear();
  EXPECT_EQ(edits::record_target(s).kind, PartPlacement::Kind::End) << "an empty timeline records at the end";
}

class PartsTab : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    open_project_with(three_takes());
    lay_takes(*editor.project);
    editor.tab = InspectorTab::Parts;
    frame();
    frame();
  }
  const ui_kit::AccessNode* node(std::string_view label) { return host.find_access(label); }
  std::vector<double> starts() const {
    std::vector<double> out;
    for (const Slice& s : editor.project->project.slices) out.push_back(s.source_start_ms);
    return out;
  }
  std::size_t steps() const { return editor.project->journal.entries.size(); }
  std::filesystem::path out() const {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    return gallery ? std::filesystem::path(gallery) : dir.path();
  }
};

TEST_F(PartsTab, ShowsTheButtonsAboveTheStripAndRecordingGoesThroughTheCommand) {
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out() / "inspector-Parts-list.png").string()));
  const auto* record = node("Record next part");
  const auto* slide = node("Slide");
  const auto* heading = node("In the video \u00b7 3");
  ASSERT_TRUE(record);
  ASSERT_TRUE(slide);
  ASSERT_TRUE(heading);
  EXPECT_TRUE(node("Part 1"));
  EXPECT_TRUE(node("Part 3"));
  EXPECT_TRUE(node("Part 2"));
  EXPECT_LT(record->rect.max.x, slide->rect.min.x) << "\"Slide\" is at the right";
  EXPECT_LT(record->rect.max.y, heading->rect.min.y) << "the buttons sit above the list";

  // The project's recording is gone, so the take cannot start: the click
  // reaches the recorder and says so, and the edit stays as it was.
  const std::size_t before = steps();
  click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, record->rect.center());
  const auto titles = toast_titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Couldn\u2019t start recording"), 1);
  EXPECT_EQ(steps(), before);
  EXPECT_FALSE(editor.take_recorder);
}

TEST_F(PartsTab, APartDraggedInTheTabMovesAsOneStep) {
  const auto* first = node("Part 1");
  const auto* last = node("Part 2");
  ASSERT_TRUE(first);
  ASSERT_TRUE(last);
  // The drag handle is the row's first 22 points; the name starts 54 in.
  const float handle_x = first->rect.min.x - 54 + 11;
  const float from = last->rect.center().y;
  const float to = first->rect.min.y - 8;
  ui_kit::FrameInput in;
  in.pointer = {handle_x, from};
  frame(in);
  in.primary_down = true;
  frame(in);
  for (float y = from; y > to; y -= 8) {
    in.pointer.y = y;
    frame(in);
  }
  in.pointer.y = to;
  frame(in);
  in.primary_down = false;
  frame(in);
  frame();
  EXPECT_EQ(starts(), (std::vector<double>{2000, 0, 500, 4000}));
  ASSERT_TRUE(editor.project->journal.head_label());
  EXPECT_EQ(*editor.project->journal.head_label(), "Move part");
  // The moved part's clip is selected, and the list stays in view.
  EXPECT_EQ(editor.project->selection_list().size(), 1u);
  frame();
  EXPECT_TRUE(node("Record next part"));
  EXPECT_FALSE(node("Back to Parts"));
  EXPECT_EQ(editor.tab, InspectorTab::Parts);
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(starts(), (std::vector<double>{0, 500, 4000, 2000}));
}

}  // namespace
}  // namespace palvoro::test
