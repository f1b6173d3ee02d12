// Times, amounts and indices that are not numbers or lie far out of range:
// every edit clamps or refuses them, and no list of the project ever holds a
// NaN afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

// Feeds NaN, both infinities, huge finite numbers and the largest possible indices to the edits of
// one session and looks at what the project holds afterwards. The first test runs the whole row of
// edits once per bad value on the same open project, so whatever one round leaves behind is the
// input of the next. After each round expect_clean writes the project to text, reads it back and
// then inspects the lists in memory. The second test checks refusals instead, through return
// values, the number of parts and an empty undo journal.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class BadInputTest : public test::EditFixture {
 protected:
  // No number anywhere in the project's file form is NaN or infinite: the
  // writer would otherwise have to store something that does not read back.
  void expect_clean(const char* after) {
    auto text = Project::to_text(s.project);
    // A failed ASSERT returns from this helper only; the calling loop still goes on with its next
    // value.
    ASSERT_TRUE(text) << after;
    auto back = Project::from_file_text(*text, "project.json");
    ASSERT_TRUE(back) << after << ": " << back.error().to_string();
    EXPECT_TRUE(test::no_nan(s.project.callouts)) << after;
    EXPECT_TRUE(test::no_nan(s.project.zooms)) << after;
    EXPECT_TRUE(test::no_nan(s.project.masks)) << after;
    EXPECT_TRUE(test::no_nan(s.project.magnifiers)) << after;
    EXPECT_TRUE(test::no_nan(s.project.camera_layouts)) << after;
    EXPECT_TRUE(test::no_nan(s.project.slices)) << after;
    // isfinite turns down infinities as well as NaN, so an amount that overflowed during an edit
    // is caught here too.
    for (const auto& c : s.project.callouts) {
      EXPECT_TRUE(std::isfinite(c.point[0]) && std::isfinite(c.point[1]) && std::isfinite(c.size) &&
                  std::isfinite(c.spot_scale) && std::isfinite(c.bend))
          << after;
    }
    for (const auto& m : s.project.markers) EXPECT_TRUE(std::isfinite(m.source_ms)) << after;
    for (const auto& t : s.project.audio_tracks) EXPECT_TRUE(std::isfinite(t.volume)) << after;
    for (const auto& sl : s.project.slices) {
      if (sl.transition) {
        EXPECT_TRUE(std::isfinite(sl.transition->ms)) << after;
      }
      EXPECT_TRUE(std::isfinite(sl.time_scale)) << after;
    }
  }
};

TEST_F(BadInputTest, NoEditStoresANaN) {
  // Each item gets a fixed id, 1 to 4, for the edits below to address. The id counter starts at
  // 10, clear of them all, so added items cannot share an id.
  Project p = test::project_with(10000);
  Callout c;
  c.id = 1;
  c.source_start_ms = 1000;
  c.source_end_ms = 2000;
  c.target = Rect4{0.1, 0.1, 0.2, 0.2};
  p.callouts = {c};
  ZoomItem z;
  z.id = 2;
  z.source_start_ms = 0;
  z.source_end_ms = 3000;
  p.zooms = {z};
  p.camera_layouts = {{3, 0, 1000, CameraLayout::Bubble, false}};
  p.camera_takes.resize(1);
  p.camera_takes[0].id = 4;
  p.camera_takes[0].folder = "take-1";
  p.camera_takes[0].pieces = {CameraPiece{1000, 0, 2000, 1, std::nullopt}};
  p.next_zoom_id = 10;
  open(p);

  // 1e308 is finite, but doubling it already gives infinity, so a finite check on the input alone
  // would not be enough.
  for (double bad : {kNan, kInf, -kInf, 1e308, -1e308}) {
    s.seal();
    set_callout_output_span(s, 1, bad, bad, false);
    set_callout_end(s, 1, "Callout length", bad);
    set_callout_size(s, 1, "Callout size", bad);
    set_callout_mark_size(s, 1, "Mark size", bad);
    set_callout_bend(s, 1, "Curve callout pointer", bad);
    move_callout_point(s, 1, "Callout pointer", {bad, bad});
    set_callout_spotlight(s, 1, "Spotlight size", {bad, 0.1, bad, 0.1});
    pin_callout(s, 1, "Move callout", {bad, 0.5});
    set_zoom_mode(s, 2, ZoomManual{{bad, bad}});
    set_camera_layout_span(s, 3, bad, bad);
    // Both take edits index the list directly, so the take has to survive every round.
    move_camera_take(s, s.project.camera_takes[0], bad);
    trim_camera_take(s, s.project.camera_takes[0], true, bad);
    set_track_volume(s, 0, bad, false);
    set_join_transition(s, 0, bad, Move::Fade);
    set_speed_of_all_clips(s, bad);
    // Written straight into the field, so the add and split commands below meet the raw value.
    s.playhead_ms = bad;
    add_callout_at_playhead(s);
    add_zoom_at_playhead(s);
    add_camera_layout_at_playhead(s, CameraLayout::Fullscreen);
    add_mask_at_playhead(s, MaskKind::Blur);
    add_loupe_at_playhead(s);
    add_marker(s);
    paint_camera_layout(s, bad, CameraLayout::SideBySide);
    split_at_playhead(s);
    s.playhead_ms = 0;
    expect_clean(std::to_string(bad).c_str());
  }
}

TEST_F(BadInputTest, HugeIndicesAreRefused) {
  open(test::project_with(10000, {Slice::source(0, 4000), Slice::source(5000, 9000)}));
  // Adding 1 to this index wraps round to 0, which would pass a check such as index + 1 < size.
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  const std::size_t indices[] = {huge, huge - 1};
  EXPECT_EQ(delete_clips(s, {huge}), 0u);
  EXPECT_FALSE(merge_clips(s, huge, true));
  EXPECT_FALSE(merge_clips(s, huge, false));
  EXPECT_FALSE(reset_trim(s, huge));
  set_join_transition(s, huge, 500, Move::Fade);
  set_clip_cursor_style(s, indices, SliceCursorStyle::Dot);
  // The 1 is the new state, hidden, and not a number of clips changed: no step is recorded.
  EXPECT_EQ(toggle_clip_cursor_hidden(s, indices), 1);
  EXPECT_FALSE(clip_run_bounds(s, huge));
  s.word_selection = WordRange{0, huge};
  EXPECT_FALSE(selected_word_range(s));
  EXPECT_EQ(s.project.slices.size(), 2u);
  // Refusing is silent: none of the calls above left an undo step.
  EXPECT_EQ(steps(), 0u);
}

}  // namespace
}  // namespace palvoro::edits
