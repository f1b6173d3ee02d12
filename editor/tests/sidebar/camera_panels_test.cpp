// The camera take and camera change panels used in the editor window: their
// headers, the take's trim rows, layout tiles with their scope, the voice
// switch and actions, and the change's switch, tiles and removal, each
// change one undo step under its label.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "editor/src/state/camera_timeline.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "project/src/change.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

class CameraPanels : public PanelFixture {
 protected:
  // A 30 s recording in one clip; take 1 over 2..5 s, take 2 over
  // 12.3..19 s with its recorded camera and voice on disk.
  void open_with_takes() {
    Project p = Project::create("/nonexistent/recording", 30000, {});
    p.slices = {Slice::source(0, 30000)};
    for (auto [id, from, to] : {std::tuple{901ull, 2000.0, 5000.0}, std::tuple{902ull, 12300.0, 19000.0}}) {
      CameraTake t;
      t.id = id;
      t.folder = "take-" + std::to_string(id);
      t.file_ms = to - from;
      t.voice = true;
      t.pieces = {CameraPiece{from, 0, to - from, 1, std::nullopt}};
      p.camera_takes.push_back(t);
    }
    p.next_zoom_id = 1000;
    open_project_with(p);
    const auto take_folder = folder / "camera-takes" / "take-902";
    std::filesystem::create_directories(take_folder);
    std::ofstream(take_folder / "camera") << "x";
    std::ofstream(take_folder / "voice.wav") << "x";
    for (int i = 0; i < 3; ++i) frame();
  }
  void select(SelectionKind kind, std::uint64_t id) {
    editor.project->select_item(kind, id);
    for (int i = 0; i < 3; ++i) frame();
  }
  bool painted(std::string_view text) const {
    return std::any_of(host.shapes().begin(), host.shapes().end(),
                       [&](const ui_kit::Shape& s) { return s.kind == ui_kit::ShapeKind::Text && s.text == text; });
  }
  // The uppermost node of that name: the selection card sits above the tab.
  const ui_kit::AccessNode* top(std::string_view label) {
    const ui_kit::AccessNode* best = nullptr;
    for (const auto& a : host.access_nodes())
      if (a.label == label && (!best || a.rect.min.y < best->rect.min.y)) best = &a;
    return best;
  }
  void press(std::string_view label) {
    const auto* n = top(label);
    ASSERT_TRUE(n) << label;
    click(n->rect.center());
    frame();
  }
  const CameraTake& take(std::uint64_t id) {
    const auto& list = editor.project->project.camera_takes;
    return *std::find_if(list.begin(), list.end(), [&](const CameraTake& t) { return t.id == id; });
  }
  bool toasted(std::string_view title) {
    const auto t = toast_titles();
    return std::find(t.begin(), t.end(), title) != t.end();
  }
};

TEST_F(CameraPanels, TheTakePanelTrimsAndResetsTheTake) {
  open_with_takes();
  select(SelectionKind::CameraTake, 902);
  ASSERT_TRUE(node("Camera \u00B7 Take 2"));
  EXPECT_TRUE(painted("0:12.30 \u2013 0:19.00"));
  EXPECT_FALSE(painted("The recorded camera is missing"));
  EXPECT_TRUE(node("My voice from this take"));
  EXPECT_TRUE(node("Record again"));
  EXPECT_FALSE(node("Reset trim")) << "never trimmed";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-take-panel.png").string()));

  // A click halfway along "Starts at" trims the start to the middle of its
  // range (12.30 s up to 40 ms before the end).
  const auto* rail = node_with_role("Starts at", ui_kit::Role::Slider);
  ASSERT_TRUE(rail);
  click(rail->rect.center());
  frame();
  EXPECT_EQ(head(), "Trim camera take");
  const double start = take(902).pieces.front().source_ms;
  EXPECT_GT(start, 12300 + 500);
  EXPECT_LT(start, 19000 - 40);
  ASSERT_FALSE(take(902).untrimmed_pieces.empty());
  press("Reset trim");
  EXPECT_EQ(head(), "Reset camera take trim");
  EXPECT_DOUBLE_EQ(take(902).pieces.front().source_ms, 12300);
  EXPECT_TRUE(take(902).untrimmed_pieces.empty());
  for (int i = 0; i < 2; ++i) frame();
  EXPECT_FALSE(node("Reset trim"));
}

TEST_F(CameraPanels, TheTakesLayoutFollowsTheScope) {
  open_with_takes();
  Style hidden = editor.project->style;
  hidden.camera.enabled = false;
  editor.project->set_style(hidden, "Hide everywhere");
  editor.project->seal();
  select(SelectionKind::CameraTake, 902);
  // Just this take: the layout for the take, and the camera shown again.
  const std::size_t before = editor.project->journal.entries.size();
  press("Cutout");
  EXPECT_TRUE(editor.project->style.camera.enabled);
  EXPECT_EQ(camera_timeline::take_layout(*editor.project, 902), (std::pair{CameraLayout::Cutout, true}));
  EXPECT_TRUE(toasted("Cutout for Take 2"));
  // One step: undone, the camera is hidden again and the take has no layout.
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FALSE(editor.project->style.camera.enabled);
  EXPECT_FALSE(camera_timeline::take_layout(*editor.project, 902).second);
  ASSERT_TRUE(editor.project->redo());
  frame();
  // Picking the current layout again changes nothing.
  const std::size_t steps = editor.project->journal.entries.size();
  press("Cutout");
  EXPECT_EQ(editor.project->journal.entries.size(), steps);

  // Whole video: every change, every slide and the default, as one step.
  press("Whole video");
  press("Side by side");
  EXPECT_EQ(head(), "Camera: Side by side");
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  EXPECT_EQ(editor.project->style.camera.default_layout, CameraLayout::SideBySide);
  for (const LayoutItem& i : editor.project->project.camera_layouts) EXPECT_EQ(i.layout, CameraLayout::SideBySide);
  EXPECT_TRUE(toasted("Side by side everywhere"));
  // The scope is one setting for every take and stays.
  select(SelectionKind::CameraTake, 901);
  press("Full screen");
  EXPECT_EQ(head(), "Camera: Full screen");
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(editor.project->style.camera.default_layout, CameraLayout::SideBySide);
}

TEST_F(CameraPanels, TheTakesVoiceMoveAndDelete) {
  open_with_takes();
  select(SelectionKind::CameraTake, 902);
  click_control("My voice from this take");
  EXPECT_EQ(head(), "Camera only");
  EXPECT_FALSE(take(902).voice);

  editor.project->set_playhead_clamped(21000);
  press("Move to playhead");
  EXPECT_DOUBLE_EQ(take(902).pieces.front().source_ms, 21000);

  // Take 1 has no files of its own: no voice row, the missing camera said.
  select(SelectionKind::CameraTake, 901);
  EXPECT_TRUE(painted("The recorded camera is missing"));
  EXPECT_FALSE(node("My voice from this take"));
  press("Delete");
  EXPECT_EQ(head(), "Delete camera take");
  EXPECT_EQ(editor.project->project.camera_takes.size(), 1u);
  EXPECT_TRUE(toasted("Deleted a camera take"));
}

TEST_F(CameraPanels, ATakeCutFromTheVideoHasNoTrimOrRecordAgain) {
  open_with_takes();
  std::vector<Slice> cut = {Slice::source(0, 10000)};  // take 2 (12.3..19 s) is cut away
  editor.project->pending_label = "Cut";
  editor.project->apply_change(ProjectChange::slices(editor.project->project, std::move(cut)), editor.project->now_ms());
  select(SelectionKind::CameraTake, 902);
  ASSERT_TRUE(node("Camera \u00B7 Take 2"));
  EXPECT_TRUE(painted("Not in the video (cut, or recorded over again)"));
  EXPECT_FALSE(node("Starts at"));
  EXPECT_FALSE(node("Record again"));
  EXPECT_TRUE(node("Move to playhead"));
}

TEST_F(CameraPanels, TheChangePanelSwitchesPicksAndRemoves) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  p.slices = {Slice::source(0, 10000)};
  LayoutItem a;
  a.id = 71, a.source_start_ms = 0, a.source_end_ms = 2000, a.layout = CameraLayout::Fullscreen;
  LayoutItem b;
  b.id = 72, b.source_start_ms = 2000, b.source_end_ms = 5000, b.layout = CameraLayout::Bubble;
  p.camera_layouts = {a, b};
  p.next_zoom_id = 100;
  open_project_with(p);
  for (int i = 0; i < 3; ++i) frame();
  select(SelectionKind::CameraLayout, 72);
  ASSERT_TRUE(node("Camera for this stretch"));
  EXPECT_TRUE(painted("0:02.00 \u2013 0:05.00 \u00B7 Corner"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-change-panel.png").string()));

  const auto item = [&] {
    const auto& l = editor.project->project.camera_layouts;
    return *std::find_if(l.begin(), l.end(), [](const LayoutItem& i) { return i.id == 72; });
  };
  press("Switch it off (it stays on the timeline)");
  EXPECT_TRUE(item().disabled);
  EXPECT_EQ(head(), "Disable camera layout");
  EXPECT_TRUE(toasted("Switched off: the camera around it carries on"));
  press("Switched off: click to switch it back on");
  EXPECT_FALSE(item().disabled);
  EXPECT_TRUE(toasted("Switched back on"));

  press("Side by side");
  EXPECT_EQ(item().layout, CameraLayout::SideBySide);
  EXPECT_EQ(head(), "Camera: Side by side");

  press("Remove this change");
  EXPECT_EQ(head(), "Remove camera change");
  ASSERT_EQ(editor.project->project.camera_layouts.size(), 1u);
  // The change before it carries on over its time.
  EXPECT_DOUBLE_EQ(editor.project->project.camera_layouts.front().source_end_ms, 5000);
  EXPECT_TRUE(toasted("Camera change removed"));
}

}  // namespace
}  // namespace palvoro::test
