// C and Delete pressed in whole editor frames where they cannot act: what
// the person is told, and the timeline's Delete button saying the same.
#include <gtest/gtest.h>

#include "editor/src/commands/guard.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

class SplitDeleteKeys : public FrameFixture {
 protected:
  void press(ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{k});
    frame(in);
    frame();
  }
  // The newest toast on the kit as "title | detail", or "" with none.
  std::string last_toast() {
    auto* q = host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts"));
    if (!q || q->entries.empty()) return "";
    const ui_kit::feedback::Toast& t = q->entries.back().toast;
    return t.title + " | " + t.detail.value_or("");
  }
  void clear_toasts() {
    if (auto* q = host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts"))) q->entries.clear();
  }
  // Whether `words` are painted in this frame; a tooltip wraps into lines,
  // so the frame's texts are compared as one, without spaces.
  bool painted(std::string_view words) {
    auto squeezed = [](std::string_view text) {
      std::string out;
      for (char c : text)
        if (c != ' ' && c != '\n') out += c;
      return out;
    };
    std::string all;
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text) all += squeezed(sh.text);
    return all.find(squeezed(words)) != std::string::npos;
  }
  EditorState& s() { return *editor.project; }
};

// The recording 0-10 s with a held frame of 3 s put in at 5 s, so the
// slide that followed the recording now shows from 13 to 16 s.
TEST_F(SplitDeleteKeys, SplitSaysWhatIsUnderThePlayheadWhenNothingSplits) {
  open_project_with(project_with_slide(10000, 3, 3000));
  ASSERT_TRUE(edits::add_hold(s(), 5000, 3000));
  s().seal();
  frame();
  const std::string kSlide =
      "A slide can\u2019t be split | Only recorded video splits. Move the playhead onto a recorded clip to split it.";
  const std::string kHold =
      "A held frame can\u2019t be split | Only recorded video splits. Move the playhead onto a recorded clip to split it.";
  const std::string kEdge = "Nothing to split here | Move the playhead inside a clip, a few frames away from its edges.";
  struct Case {
    double playhead;
    bool select_there;  // the clip under the playhead selected first
    std::string toast;  // "": it split
  } cases[] = {
      {14500, false, kSlide}, {14500, true, kSlide}, {6500, false, kHold},
      {20, false, kEdge},     {2500, false, ""},
  };
  for (const Case& c : cases) {
    clear_toasts();
    s().set_playhead_clamped(c.playhead);
    s().select_item(SelectionKind::None, 0);
    if (c.select_there)
      s().select_item(SelectionKind::Clip, *s().clips.id_at(*timeline::slice_index_at(s().project.slices, c.playhead)));
    const std::size_t slices = s().project.slices.size();
    press(ui_kit::Key::C);
    EXPECT_EQ(last_toast(), c.toast) << c.playhead;
    EXPECT_EQ(s().project.slices.size(), slices + (c.toast.empty() ? 1 : 0)) << c.playhead;
    if (c.playhead == 14500 && !c.select_there) {
      EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "split-over-slide.png").string()));
    }
  }
}

TEST_F(SplitDeleteKeys, TheOnlyClipStaysAndDeleteSaysWhy) {
  open_project();
  frame();
  s().select_item(SelectionKind::Clip, *s().clips.id_at(0));
  frame();
  const std::size_t steps = s().journal.entries_created;
  for (ui_kit::Key k : {ui_kit::Key::Delete, ui_kit::Key::Backspace}) {
    clear_toasts();
    press(k);
    EXPECT_EQ(last_toast(), std::string(edits::kOnlyClipTitle) + " | " + std::string(edits::kOnlyClipDetail));
    EXPECT_EQ(s().project.slices.size(), 1u);
    EXPECT_EQ(s().journal.entries_created, steps);
    EXPECT_EQ(s().selected.kind, SelectionKind::Clip) << "the clip stays selected";
  }

  // The header's Delete button is off and tells why under the pointer.
  const ui_kit::AccessNode* button = host.find_access("Delete selection");
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->disabled);
  const std::string tip = std::string(edits::kOnlyClipTitle) + ". " + std::string(edits::kOnlyClipDetail);
  clear_toasts();
  ui_kit::FrameInput rest;
  rest.pointer = button->rect.center();
  for (int i = 0; i < 90 && !painted(tip); ++i) frame(rest);
  EXPECT_TRUE(painted(tip));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "delete-only-clip.png").string()));

  // Once there are two clips, Delete removes the selected one.
  s().set_playhead_clamped(5000);
  press(ui_kit::Key::C);
  ASSERT_EQ(s().project.slices.size(), 2u);
  s().select_item(SelectionKind::Clip, *s().clips.id_at(0));
  frame(rest);
  button = host.find_access("Delete selection");
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->disabled);
  press(ui_kit::Key::Delete);
  EXPECT_EQ(s().project.slices.size(), 1u);
  EXPECT_EQ(*s().journal.head_label(), "Delete 1 clip");
}

// With a zoom selected, a click on the ruler away from it and C split the
// clip under the playhead and leave the zoom whole; on the zoom, C splits
// the zoom; on it but too near its end, the toast names the zoom.
TEST_F(SplitDeleteKeys, CWithAZoomSelectedSplitsTheClipWhenThePlayheadIsAwayFromIt) {
  Project p = project_with(10000);
  p.zooms = {zoom_item(4, 1000, 3000)};
  open_project_with(p);
  frame();
  frame();
  const timeline::TimelineView& v = *editor.timeline;
  struct Case {
    double playhead;
    std::size_t slices, zooms;
    std::string toast;
  } cases[] = {
      {6000, 2, 1, ""},
      {2950, 2, 1, "Nothing to split here | Move the playhead inside the selected zoom, away from its ends."},
      {2000, 2, 2, "Split the zoom | Ctrl+Z to undo"},
  };
  for (const Case& c : cases) {
    clear_toasts();
    s().select_item(SelectionKind::Zoom, 4);
    // The playhead goes where the ruler is clicked; the zoom stays selected.
    click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, {v.vp.x_of(c.playhead), v.ruler_rect.center().y});
    ASSERT_NEAR(s().playhead_ms, c.playhead, 1 / v.vp.px_per_ms + 1) << c.playhead;
    ASSERT_EQ(s().selected.kind, SelectionKind::Zoom) << c.playhead;
    press(ui_kit::Key::C);
    EXPECT_EQ(last_toast(), c.toast) << c.playhead;
    EXPECT_EQ(s().project.slices.size(), c.slices) << c.playhead;
    EXPECT_EQ(s().project.zooms.size(), c.zooms) << c.playhead;
  }
  EXPECT_EQ(*s().journal.head_label(), "Split zoom");
}

// The only clip with a zoom: the zoom goes, the clip stays, and that is what
// the notice says.
TEST_F(SplitDeleteKeys, TheOnlyClipWithAnotherItemDeletesThatItem) {
  Project p = project_with(10000);
  p.zooms = {zoom_item(4, 1000, 3000)};
  open_project_with(p);
  frame();
  s().select_item(SelectionKind::Clip, *s().clips.id_at(0));
  edits::toggle_selected_item(s(), SelectionKind::Zoom, 4);
  EXPECT_FALSE(edits::only_clip_selected(s()));
  press(ui_kit::Key::Delete);
  EXPECT_TRUE(s().project.zooms.empty());
  EXPECT_EQ(s().project.slices.size(), 1u);
  EXPECT_EQ(*s().journal.head_label(), "Delete 1 zoom");
}

}  // namespace
}  // namespace palvoro::test
