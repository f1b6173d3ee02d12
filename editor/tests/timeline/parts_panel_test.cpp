// The parts panel's header: where "Record next part" says the part goes,
// the slide button hidden while a slide preview is open, and each click
// queuing one command and changing nothing itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "editor/src/timeline/parts_panel.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/tests/raster.h"

namespace palvoro::test {
namespace {

// Draws the panel alone into a fixed rectangle, x 800 to 1212, so the tests can state where its
// buttons must lie.
class PartsPanel : public FrameFixture {
 protected:
  // One whole host frame. Time moves on by 1/60 s with each call, so several draws in a row look
  // like a running window.
  void draw(ui_kit::FrameInput in = {}) {
    in.time = input_time;
    in.screen = {1280, 800};
    ui_kit::Ui ui = host.begin_frame(in);
    parts_panel::show(editor, ui, {{800, 40}, {1212, 760}});
    host.end_frame();
    input_time += 1.0 / 60;
  }
  // Matches the start of the label, so text after the name doesn't matter. The result points into
  // the host's node list: copy what you need before drawing again.
  const ui_kit::AccessNode* node(std::string_view label) {
    for (const auto& n : host.access_nodes())
      if (n.label.starts_with(label)) return &n;
    return nullptr;
  }
  // The pointer rests on the spot for one frame before the button goes down, then up: three frames
  // for one click.
  void click(ui_kit::Vec2 p) {
    ui_kit::FrameInput in;
    in.pointer = p;
    draw(in);
    in.primary_down = true;
    draw(in);
    in.primary_down = false;
    draw(in);
  }
};

TEST_F(PartsPanel, RecordNextPartSaysWhereThePartGoes) {
  // Two takes, one clip each: the second part starts at 4 s of output.
  open_project_with(project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)}));
  auto& s = *editor.project;
  // The takes meet at 5000 ms of the recording, inside the stretch from 4000 to 6000 that is cut
  // out, so each clip belongs to one take.
  s.recording.session_ranges = {{0, 0, 5000}, {1, 5000, 10000}};
  ASSERT_EQ(s.take_spans().size(), 2u);
  // 5 s of output lies in the last part (4 to 8 s), hence "at the end"; 1 s lies in the first,
  // which has a part after it.
  s.set_playhead_clamped(5000);
  EXPECT_EQ(parts_panel::record_tip(s), "Record a new part at the end of the video");
  s.set_playhead_clamped(1000);
  EXPECT_EQ(parts_panel::record_tip(s), "Record a new part right after the part at the playhead");
}

TEST_F(PartsPanel, EachButtonQueuesOneCommandAndTheSlideButtonHidesInAPreview) {
  open_project_with(project_with(10000));
  draw();
  draw();
  const ui_kit::AccessNode* record = node("Record next part");
  const ui_kit::AccessNode* slide = node("Slide");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(slide, nullptr);
  // Copied by value, since the clicks below draw new frames before these places are used.
  const ui_kit::Rect record_rect = record->rect;
  const ui_kit::Vec2 slide_at = slide->rect.center();
  EXPECT_NEAR(record_rect.min.x, 814, 1);
  EXPECT_NEAR(record_rect.max.x, 1212 - 14 - 86 - 8, 1);
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out / "parts-panel.png").string()));

  // Read before the first click and compared after the second, so an edit made by either would
  // show.
  const auto revision = editor.project->edit_revision;
  click(record_rect.center());
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].command, EditorCommand::of(CommandTag::RecordTake));
  click(slide_at);
  ASSERT_EQ(editor.effects.size(), 2u);
  EXPECT_EQ(editor.effects[1].command, EditorCommand::of(CommandTag::AddSlide));
  EXPECT_EQ(editor.project->edit_revision, revision);

  editor.project->slice_preview = SlicePreview{editor.project->project.slices, {}, {}, 0};
  draw();
  draw();
  EXPECT_EQ(node("Slide"), nullptr);
  ASSERT_NE(node("Record next part"), nullptr);
  // The right edge stays at about 1104 although the slide button is gone: the record button
  // doesn't grow into the free room.
  EXPECT_NEAR(node("Record next part")->rect.max.x, record_rect.max.x, 0.5);
}

}  // namespace
}  // namespace palvoro::test
