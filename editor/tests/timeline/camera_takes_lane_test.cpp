// The camera lane's takes band in whole editor frames: a take cut in two
// shows two segments, only its outer ends trim, a drag on the inner end
// moves it, a click selects it and opens the Camera tab; one step a drag.
#include <gtest/gtest.h>

#include "editor/src/timeline/camera_takes_lane.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/camera_takes.h"

namespace palvoro::test {
namespace {

using namespace std::chrono_literals;

class CameraTakesFrames : public FrameFixture {
 protected:
  void SetUp() override {
    // 0–4 s and 6–10 s of the recording are kept; the take covers 2–8 s of
    // it, so the cut splits it into 2–4 s and 4–6 s of the output.
    Project p = project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)});
    CameraTake t;
    t.id = 5;
    t.folder = "take-1";
    t.file_ms = 60000;
    t.pieces = {CameraPiece{2000, 0, 6000, 1.0, std::nullopt}};
    p.camera_takes = {t};
    open_project_with(p);
    ASSERT_TRUE(editor.project);
    frame();
    frame();
  }
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    return in;
  }
  void drag(ui_kit::Vec2 from, ui_kit::Vec2 to) {
    frame(at(from, false));
    frame(at(from, true));
    for (int i = 1; i <= 6; ++i) {
      const float f = static_cast<float>(i) / 6;
      frame(at({from.x + (to.x - from.x) * f, from.y}, true));
      advance(16ms);
    }
    frame(at(to, false));
    frame(at(to, false));
  }
  ui_kit::Rect band() {
    for (const auto& r : editor.timeline->rows)
      if (r.id == "camera") return {{r.body.min.x, r.body.min.y + 28}, r.body.max};
    ADD_FAILURE() << "no camera lane";
    return {};
  }
  TimeRange span() { return *camera_takes::output_span(s().project.camera_takes[0], s().live_slices()); }
  float x(double ms) { return editor.timeline->vp.x_of(ms); }
  EditorState& s() { return *editor.project; }
};

TEST_F(CameraTakesFrames, OnlyTheOuterEndsTrimAndTheInnerEndMoves) {
  const float y = band().center().y;
  std::size_t segments = 0;
  for (const auto& h : editor.timeline->hits) segments += h.key.kind == SelectionKind::CameraTake && h.key.id == 5;
  EXPECT_EQ(segments, 2u);

  // The outer start trimmed: the end stays.
  const std::size_t before = s().journal.entries.size();
  drag({x(2000) + 2, y}, {x(2500) + 2, y});
  EXPECT_NEAR(span().start, 2500, 40);
  EXPECT_NEAR(span().end, 6000, 1);
  EXPECT_EQ(*s().journal.head_label(), "Trim camera take");
  EXPECT_EQ(s().journal.entries.size(), before + 1);

  // At the inner end (the cut) the same gesture moves the take.
  const TimeRange was = span();
  drag({x(4000) - 3, y}, {x(4500) - 3, y});
  EXPECT_NEAR(span().start - was.start, 500, 40);
  EXPECT_NEAR((span().end - span().start) - (was.end - was.start), 0, 40);
  EXPECT_EQ(*s().journal.head_label(), "Move camera take");
  EXPECT_EQ(s().journal.entries.size(), before + 2);

  // A click selects it and opens the Camera tab.
  s().select_item(SelectionKind::None, 0);
  const ui_kit::Vec2 mid{x((span().start + span().end) / 2), y};
  frame(at(mid, false));
  frame(at(mid, true));
  frame(at(mid, false));
  frame();
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::CameraTake, 5}));
  EXPECT_EQ(editor.tab, InspectorTab::Camera);
}

class CameraTakeMenus : public CameraTakesFrames {
 protected:
  void SetUp() override {
    CameraTakesFrames::SetUp();
    // The take was trimmed once: it keeps the placement from before.
    std::vector<CameraTake> takes = s().project.camera_takes;
    takes[0].untrimmed_pieces = {CameraPiece{1000, 0, 7500, 1.0, std::nullopt}};
    s().apply_change(ProjectChange::camera_takes(s().project, std::move(takes)), s().now_ms());
    s().seal();
    frame();
  }
  // The labels of the menu opened by a secondary press at `p`, in order.
  std::vector<std::string> open_menu(ui_kit::Vec2 p) {
    frame(at(p, false));
    ui_kit::FrameInput press = at(p, false);
    press.secondary_down = true;
    frame(press);
    frame(at(p, false));
    std::vector<std::string> out;
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::MenuItem || n.role == ui_kit::Role::MenuItemCheckBox) out.push_back(n.label);
    return out;
  }
  void choose(const std::string& label) {
    const ui_kit::AccessNode* node = nullptr;
    for (const auto& n : host.access_nodes())
      if ((n.role == ui_kit::Role::MenuItem || n.role == ui_kit::Role::MenuItemCheckBox) && n.label == label) node = &n;
    ASSERT_NE(node, nullptr) << label;
    const ui_kit::Vec2 c = node->rect.center();
    frame(at(c, false));
    frame(at(c, true));
    frame(at(c, false));
    frame();
  }
  ui_kit::Vec2 on_take() { return {x(3000), band().center().y}; }
};

TEST_F(CameraTakeMenus, TheTakeMenuSelectsItAndEachItemIsOneStep) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(open_menu(on_take()), (Items{"Record again", "Move to the playhead", "Reset trim", "Delete"}));
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::CameraTake, 5}));
  frame(ui_kit::FrameInput{});

  // With its voice recorded the take offers to play it or leave it out.
  const auto voice = folder / "camera-takes" / "take-1" / "voice.wav";
  std::filesystem::create_directories(voice.parent_path());
  write_text(voice, "RIFF");
  EXPECT_EQ(open_menu(on_take()), (Items{"Record again", "My voice", "Move to the playhead", "Reset trim", "Delete"}));
  choose("My voice");
  EXPECT_FALSE(s().project.camera_takes[0].voice);
  EXPECT_EQ(*s().journal.head_label(), "Camera only");

  (void)open_menu(on_take());
  choose("Reset trim");
  EXPECT_EQ(s().project.camera_takes[0].pieces, (std::vector<CameraPiece>{CameraPiece{1000, 0, 7500, 1.0, std::nullopt}}));
  EXPECT_TRUE(s().project.camera_takes[0].untrimmed_pieces.empty());
  EXPECT_EQ(*s().journal.head_label(), "Reset camera take trim");

  s().set_playhead_clamped(500);
  EXPECT_EQ(open_menu(on_take()), (Items{"Record again", "My voice", "Move to the playhead", "Delete"}));
  choose("Move to the playhead");
  EXPECT_NEAR(span().start, 500, 1);
  EXPECT_EQ(*s().journal.head_label(), "Move camera take");

  const std::size_t steps = s().journal.entries.size();
  (void)open_menu({x(2000), band().center().y});
  choose("Delete");
  EXPECT_TRUE(s().project.camera_takes.empty());
  EXPECT_EQ(*s().journal.head_label(), "Delete camera take");
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  EXPECT_EQ(toast_titles().back(), "Deleted a camera take");
}

TEST_F(CameraTakeMenus, TheLanesEmptyPartOffersToRecord) {
  ui_kit::Rect layouts;
  for (const auto& r : editor.timeline->rows)
    if (r.id == "camera") layouts = {r.body.min, {r.body.max.x, r.body.min.y + 26}};
  for (const ui_kit::Vec2 p : {ui_kit::Vec2{x(8000), layouts.center().y}, ui_kit::Vec2{x(8000), band().center().y}}) {
    EXPECT_EQ(open_menu(p), (std::vector<std::string>{"Add camera change at playhead", "Record yourself\xE2\x80\xA6"}));
    frame(at({p.x, p.y - 400}, false));
    frame(at({p.x, p.y - 400}, true));
    frame(at({p.x, p.y - 400}, false));
  }
}

TEST(CameraTakeTexts, LabelsAndHoverTexts) {
  EditorState s;
  s.project.camera_takes.resize(2);
  s.project.camera_takes[1].id = 9;
  EXPECT_EQ(timeline::camera_takes_lane::take_label(s, 9), "Take 2");
  EXPECT_EQ(timeline::camera_takes_lane::take_label(s, 4), "Take");
  EXPECT_EQ(timeline::camera_takes_lane::tooltip("Take 2", 4590, false),
            "Take 2 \xC2\xB7 recorded later \xC2\xB7 4.5s \xC2\xB7 camera only \xC2\xB7 Drag the ends to trim");
  EXPECT_EQ(timeline::camera_takes_lane::tooltip("Take 1", 65000, true),
            "Take 1 \xC2\xB7 recorded later \xC2\xB7 1:05 \xC2\xB7 Drag the ends to trim");
}

}  // namespace
}  // namespace palvoro::test
