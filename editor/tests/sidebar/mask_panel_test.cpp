// The mask panel: its texts, the area the preview edits, and its controls
// drawn in the editor window, each change one undo step under its label.
#include <gtest/gtest.h>

#include "editor/src/sidebar/selection.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Covers the panel's text and area helpers with no window: times in milliseconds come out as
// minutes, seconds and hundredths, so 1500 reads 0:01.50, and a factor of 0.4 reads 40 %.
TEST(MaskPanelTexts, TitlesSubtitlesAreasAndNotices) {
  EXPECT_EQ(selection::mask_title(MaskKind::Pixelate), "Pixelate mask");
  EXPECT_EQ(selection::mask_subtitle(1500, 3250, true), "0:01.50 – 0:03.25 · disabled");
  EXPECT_EQ(selection::mask_subtitle(1500, 3250, false), "0:01.50 – 0:03.25");
  EXPECT_EQ(selection::highlights_notice(3, 0.4), "Set 3 highlights to 40 %");
  using Held = std::optional<std::pair<std::uint64_t, std::size_t>>;
  struct Case {
    Held held;
    std::size_t areas, shown;
  };
  // Each case asks about mask 1 with three areas. Nothing held, or a pair held for mask 2, gives
  // area 0; index 1 is kept, and index 7 is cut to the last area, 2.
  for (const Case& c : {Case{std::nullopt, 3, 0}, Case{Held{{2, 1}}, 3, 0}, Case{Held{{1, 1}}, 3, 1},
                        Case{Held{{1, 7}}, 3, 2}})
    EXPECT_EQ(selection::selected_mask_area(c.held, 1, c.areas), c.shown);
}

class MaskPanelDrawn : public PanelFixture {
 protected:
  // The list must not be empty, since its first mask is the one selected.
  void open_with(std::vector<Mask> list) {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    p.masks = std::move(list);
    open_project_with(p);
    frame();
    editor.project->select_item(SelectionKind::Mask, p.masks.front().id);
    frame();
    frame();
  }
  // Looked up afresh on each call, so a check after a click or an undo reads the list as it stands
  // then.
  const Mask& mask() { return editor.project->project.masks.front(); }
};

Mask make(std::uint64_t id, MaskKind kind, double opacity = 0.5) {
  Mask m;
  m.id = id;
  m.source_start_ms = 1500;
  m.source_end_ms = 3250;
  m.kind = kind;
  m.highlight_opacity = opacity;
  return m;
}

TEST_F(MaskPanelDrawn, SwitchTypeAndAreasAreStepsOfTheirOwn) {
  Mask m = make(1, MaskKind::Blur);
  m.disabled = true;
  open_with({m});
  EXPECT_TRUE(node("Blur mask"));
  EXPECT_TRUE(node("Strength"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "mask-panel.png").string()));
  click_control("Switched off: click to switch it back on");
  EXPECT_EQ(head(), "Enable mask");
  EXPECT_FALSE(mask().disabled);

  click_control("Redact");
  EXPECT_EQ(head(), "Mask type");
  EXPECT_EQ(mask().kind, MaskKind::Redact);
  // Drawn once more before the rows are checked, since they depend on the new kind: Redact has a
  // colour where Blur had a strength.
  frame();
  EXPECT_TRUE(node("Colour"));
  EXPECT_FALSE(node("Strength"));

  // One area: removing is off; adding selects the new area and says so.
  const std::size_t before = editor.project->journal.entries.size();
  click_control("Remove the selected area");
  EXPECT_EQ(editor.project->journal.entries.size(), before);
  click_control("Add an area");
  // more_rects holds only the areas beyond the first, so a count of 1 means two in all. The area
  // index in mask_area starts at 0, so {1, 1} is mask 1's second area, which the notice calls
  // "Area 2 of 2".
  EXPECT_EQ(mask().more_rects.count, 1u);
  EXPECT_EQ(editor.project->mask_area, (std::pair<std::uint64_t, std::size_t>{1, 1}));
  frame();
  EXPECT_TRUE(node("Area 2 of 2 is on the preview; click another box there to edit it."));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "mask-panel-areas.png").string()));
  click_control("Remove the selected area");
  EXPECT_EQ(mask().more_rects.count, 0u);
  EXPECT_EQ(editor.project->mask_area, (std::pair<std::uint64_t, std::size_t>{1, 0}));
  // Takes back the removal alone; the adding was a step before it, so the second area is there
  // again.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(mask().more_rects.count, 1u);
}

TEST_F(MaskPanelDrawn, ApplyToAllHighlightsNeedsTwoAndSetsEveryOne) {
  // The first mask is the selected one, so its 0.4 must replace the second's 0.8. The blur mask is
  // there as a bystander and is passed over below.
  open_with({make(1, MaskKind::Highlight, 0.4), make(2, MaskKind::Highlight, 0.8), make(3, MaskKind::Blur)});
  EXPECT_TRUE(node("Dim"));
  click_control("Apply to all highlights");
  EXPECT_EQ(head(), "Opacity for all highlights");
  for (const Mask& m : editor.project->project.masks)
    if (m.kind == MaskKind::Highlight) {
      EXPECT_DOUBLE_EQ(m.highlight_opacity, 0.4);
    }
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "mask-panel-highlight.png").string()));
}

TEST_F(MaskPanelDrawn, ASingleHighlightCannotApplyToAll) {
  open_with({make(1, MaskKind::Highlight)});
  // The journal's length is compared, not the opacity: applying a lone highlight's 0.5 to itself
  // would leave the value the same and show nothing.
  const std::size_t before = editor.project->journal.entries.size();
  click_control("Apply to all highlights");
  EXPECT_EQ(editor.project->journal.entries.size(), before);
}

}  // namespace
}  // namespace palvoro::test
