// The level new zooms from clicks are given, picked on the Zoom tab.
#include <gtest/gtest.h>

#include "editor/src/sidebar/zoom_tab.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "project/src/change.h"

namespace palvoro::test {
namespace {

TEST(ZoomLevelButtons, MarkedWithinAHalfTenth) {
  for (auto [level, marked] : {std::pair{2.04, std::optional<std::size_t>{1}}, std::pair{2.06, std::optional<std::size_t>{}},
                               std::pair{1.46, std::optional<std::size_t>{0}}, std::pair{3.0, std::optional<std::size_t>{3}},
                               std::pair{std::nan(""), std::optional<std::size_t>{}}})
    EXPECT_EQ(zoom_tab::level_button(level), marked) << level;
}

class ZoomLevelsDrawn : public PanelFixture {};

TEST_F(ZoomLevelsDrawn, APickedLevelIsOneStep) {
  open_project_with(Project::create("/nonexistent/recording", 10000, {}));
  editor.tab = InspectorTab::Zoom;
  for (int i = 0; i < 3; ++i) frame();
  // Counted after the opening frames, so the check covers the click alone: one entry under its own
  // label, with the scale at 2.5.
  const std::size_t before = editor.project->journal.entries.size();
  click_control("2.5×");
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Zoom level");
  EXPECT_DOUBLE_EQ(editor.project->style.zoom.scale, 2.5);
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(ZoomLevelsDrawn, TheListOffersRemovingOnlyWithZooms) {
  open_project_with(Project::create("/nonexistent/recording", 10000, {}));
  editor.tab = InspectorTab::Zoom;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(scrolled_to("Restore auto zooms"));
  // With no zooms in the project the remove row is left out altogether, while the restore row is
  // offered either way.
  EXPECT_FALSE(node("Remove every zoom"));
  ZoomItem z;
  z.id = 1;
  z.source_start_ms = 1000;
  z.source_end_ms = 3000;
  editor.project->pending_label = "Add zoom";
  editor.project->apply_change(ProjectChange::zooms(editor.project->project, {z}), editor.project->now_ms());
  frame();
  EXPECT_TRUE(scrolled_to("Remove every zoom"));
}

TEST_F(ZoomLevelsDrawn, InsetRowsComeWithABand) {
  open_project_with(Project::create("/nonexistent/recording", 10000, {}));
  editor.tab = InspectorTab::Frame;
  // Requested before the first frame, so the finer settings are already open when the test looks
  // for "Inset" among them.
  inspector::request_open_more(host, InspectorTab::Frame);
  for (int i = 0; i < 3; ++i) frame();
  click_control("Inset");
  frame();
  ASSERT_TRUE(scrolled_to("Size"));
  EXPECT_FALSE(node("Tint"));
  EXPECT_FALSE(node("Footer"));
  Style banded = editor.project->style;
  // Any band needs a size, and Tint and Footer appear once there is one.
  banded.inset.size = 6;
  editor.project->set_style(banded, "Inset");
  // Closes the band's step before the entries are counted, so the Footer click is expected as a
  // separate entry and not merged into this one.
  editor.project->seal();
  frame();
  EXPECT_TRUE(scrolled_to("Tint"));
  const std::size_t before = editor.project->journal.entries.size();
  click_control("Footer");
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(editor.project->style.inset.origin, (Pair32{0, -1}));
}

}  // namespace
}  // namespace palvoro::test
