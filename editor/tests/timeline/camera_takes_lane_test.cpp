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
