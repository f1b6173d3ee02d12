// Rows of the tabs' finer settings as a person meets them: each shown with
// its unit and decimals, and dragged to either end of its rail it stops at
// the ends of its range, one undo step under its label.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Remembers what a test has already opened, so that several cases can use the same group without
// clicking its header a second time.
class MoreRows : public PanelFixture {
 protected:
  // Opens the tab's "More settings" once and the group once.
  bool show_group(InspectorTab tab, std::string_view group) {
    // The tab's number is part of the key, so groups of the same name on two tabs are kept apart.
    const std::string key = std::to_string(int(tab)) + ":" + std::string(group);
    if (opened_.count(key)) {
      editor.tab = tab;
      frame();
      return true;
    }
    opened_.insert(key);
    // The first group asked for on a tab goes through open_more_section; later ones find "More
    // settings" open and need only their own header.
    if (!more_opened_.count(int(tab))) {
      more_opened_.insert(int(tab));
      return open_more_section(tab, group);
    }
    editor.tab = tab;
    frame();
    const auto* header = scrolled_to(group);
    if (!header) return false;
    if (header->selected) return true;  // open from the start
    click(header->rect.center());
    frame();
    return true;
  }
  std::set<std::string> opened_;
  std::set<int> more_opened_;
};

TEST_F(MoreRows, RangesUnitsAndDecimalsOfTheFinerSettings) {
  open_project();
  struct Case {
    InspectorTab tab;
    std::string_view group, label;
    // Looked for as a part of the rail's text, so a sign may be left out: Target shows "16LUFS"
    // here although its range is -30 to -8.
    std::string_view shown;  // the value as first shown
    // In the units the style stores, not those on screen: Parallax shows 12.5% while its range
    // ends at 0.5.
    double min, max;
    std::function<double(const Style&)> stored;
    std::string_view undo = {};  // the step's label, when not the row's
  };
  const Case cases[] = {
      {InspectorTab::Zoom, "Timing", "Group size", "50%", 0.1, 1.0, [](const Style& s) { return s.zoom.group_size; }},
      {InspectorTab::Zoom, "Timing", "Hold", "2500ms", 500, 6000, [](const Style& s) { return s.zoom.hold_ms; }},
      {InspectorTab::Zoom, "Timing", "Merge gap", "2500ms", 0, 6000, [](const Style& s) { return s.zoom.merge_gap_ms; }},
      {InspectorTab::Zoom, "Behaviour", "Parallax", "12.5%", 0, 0.5,
       [](const Style& s) { return s.zoom.background_parallax; }},
      {InspectorTab::Zoom, "Behaviour", "Mouse margin", "15%", 0, 0.4, [](const Style& s) { return s.zoom.padding; }},
      {InspectorTab::Zoom, "Behaviour", "Depth blur", "8px", 0, 20,
       [](const Style& s) { return s.zoom.background_zoom_blur; }},
      {InspectorTab::Zoom, "Zooms' own spring", "Mass", "1.5", 0.2, 4, [](const Style& s) { return s.zoom.screen_spring.mass; }},
      {InspectorTab::Sound, "Overall", "Volume", "100%", 0, 2, [](const Style& s) { return s.audio.master_volume; },
       "Master volume"},
      {InspectorTab::Sound, "Overall", "Ceiling", "1.0dBTP", -6, 0, [](const Style& s) { return s.audio.true_peak_db; }},
      {InspectorTab::Sound, "Overall", "Target", "16LUFS", -30, -8, [](const Style& s) { return s.audio.target_lufs; }},
      {InspectorTab::Pointer, "Movement", "Shake removal", "250pt", 0, 600,
       [](const Style& s) { return s.cursor.remove_shake_threshold; }, "Cursor movement"},
      {InspectorTab::Frame, "Motion blur", "Preview", "6smp", 1, 16,
       [](const Style& s) { return double(s.motion_blur.preview_samples); }},
  };
  // All cases run on one project, and each leaves its setting at the minimum, so a row can be
  // listed only once: a second visit would no longer find the value first shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + std::string(c.label));
    ASSERT_TRUE(show_group(c.tab, c.group));
    const auto* rail = node_with_role(c.label, ui_kit::Role::Slider);
    ASSERT_TRUE(rail);
    // A rail centred outside 130 to 470 is scrolled into view first, then looked up again, because
    // its old rectangle no longer tells where to press.
    if (rail->rect.center().y > 470 || rail->rect.center().y < 130) {
      in_view(c.label);
      rail = node_with_role(c.label, ui_kit::Role::Slider);
      ASSERT_TRUE(rail);
    }
    EXPECT_NE(rail->value.find(c.shown), std::string::npos) << rail->value;
    // The positions are copied out before the first drag, and both drags use these copies, not the
    // node found in an earlier frame.
    const ui_kit::Vec2 middle = rail->rect.center();
    const float left = rail->rect.min.x, right = rail->rect.max.x;
    // Let go 400 past the rail's end, so the value has to be held at the maximum: Hold stops at
    // 6000.
    drag(middle, {right + 400, middle.y}, 8);
    frame();
    EXPECT_NEAR(c.stored(editor.project->style), c.max, 1e-9);
    EXPECT_EQ(head(), c.undo.empty() ? c.label : c.undo);
    // Pressed a quarter of the way along, at 150 for a rail from 100 to 300, then pulled 400 past
    // the left end to reach the minimum.
    drag({(left + middle.x) / 2, middle.y}, {left - 400, middle.y}, 8);
    frame();
    EXPECT_NEAR(c.stored(editor.project->style), c.min, 1e-9);
  }
}

// The finer settings keep the side panel's margin: no control runs into the
// window's right edge.
TEST_F(MoreRows, OpenRowsKeepOffTheWindowsRightEdge) {
  open_project();
  const struct {
    InspectorTab tab;
    std::string_view group;
  } cases[] = {{InspectorTab::Zoom, "Timing"}, {InspectorTab::Sound, "Overall"}, {InspectorTab::Pointer, "Movement"},
               {InspectorTab::Frame, "Motion blur"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group));
    ASSERT_TRUE(show_group(c.tab, c.group));
    frame();
    // Pictures are written only when the variable is set, and the result is dropped, so a failed
    // write does not fail the test. Inside the loop this name hides the gallery() helper.
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    if (gallery)
      (void)ui_kit::testing::write_frame_png(host, 1280, 800,
                                             std::string(gallery) + "/more-" + std::string(c.group) + ".png");
    // Set at the open "More settings" button, so the nodes listed before it are not measured. The
    // check relies on the order of the list, and the button itself is measured too.
    bool below = false;
    for (const ui_kit::AccessNode& n : host.access_nodes()) {
      if (n.role == ui_kit::Role::Button && n.label.starts_with("More settings") && n.checked) below = true;
      // Nodes without width, or not wholly within the window's height of 800, are left out, so
      // rows scrolled partly away do not count.
      if (!below || n.rect.width() <= 0 || n.rect.max.y > 800 || n.rect.min.y < 0) continue;
      // The margin is 12, so a control may end at 1268 at the furthest.
      EXPECT_LE(n.rect.max.x, 1280 - 12) << n.label;
    }
  }
}

}  // namespace
}  // namespace palvoro::test
