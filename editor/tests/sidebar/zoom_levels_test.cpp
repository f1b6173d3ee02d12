// The level new zooms from clicks are given, picked on the Zoom tab.
#include <gtest/gtest.h>

#include "editor/src/sidebar/zoom_tab.h"
#include "editor/tests/sidebar/panel_fixture.h"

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
  const std::size_t before = editor.project->journal.entries.size();
  click_control("2.5×");
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Zoom level");
  EXPECT_DOUBLE_EQ(editor.project->style.zoom.scale, 2.5);
}

}  // namespace
}  // namespace palvoro::test
