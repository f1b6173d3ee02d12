/*
 * Draws a split button headless, clicks it at set distances from its right edge and checks which
 * part reports the click. The body lambda both draws the button and records its rectangle from the
 * measured label, so a frame has to run before a click position can be worked out. Each case has
 * its own script, so no pointer state passes from one case to the next.
 */
#include <gtest/gtest.h>

#include "editor/src/common/export_button.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/script.h"

namespace palvoro::test {
namespace {

using export_button::Part;

TEST(ExportButton, TheCaretIsTheLast26PointsAndADisabledButtonReportsNothing) {
  struct Case {
    bool enabled;
    float from_right;  // where the click lands, from the right edge
    Part expect;
  };
  // The caret is 26 wide, so 25 from the right edge is just inside it and 27 is already the main
  // part.
  const Case cases[] = {{true, 13, Part::Caret}, {true, 25, Part::Caret}, {true, 27, Part::Main},
                        {true, 60, Part::Main},  {false, 13, Part::None}, {false, 60, Part::None}};
  for (const Case& c : cases) {
    ui_kit::testing::Script s;
    ui_kit::install(s.host);
    s.in.screen = {400, 100};
    ui_kit::Rect rect;
    float label_w = 0;
    auto body = [&](ui_kit::Ui& ui) {
      ui_kit::Ui at = ui.child(ui_kit::Rect::from_size({20, 20}, {360, 40}), ui_kit::Ui::Flow::LeftToRight);
      label_w = at.measure_text("Export", ui_kit::FontChoice{ui_kit::FontFamily::Medium, 13}).x;
      const auto r = export_button::split_button(at, "\xee\xab\xb0", "Export", "export", c.enabled);
      // The button is the label plus 72 wide and 28 high, from y 20 to 48, so the click at y 34 is
      // on its middle line.
      rect = {{20, 20}, {20 + label_w + 72, 48}};
      return r.clicked;
    };
    s.frame(body);
    EXPECT_EQ(s.nodes(ui_kit::Role::Button).size(), 2u);
    const ui_kit::AccessNode* first = s.nodes(ui_kit::Role::Button)[0];
    EXPECT_NEAR(first->rect.width() + s.nodes(ui_kit::Role::Button)[1]->rect.width(), label_w + 72, 0.01);
    EXPECT_NEAR(first->rect.height(), 28, 0.01);
    EXPECT_NEAR(s.nodes(ui_kit::Role::Button)[1]->rect.width(), 26, 0.01);
    const Part got = s.click({rect.max.x - c.from_right, 34}, body);
    EXPECT_EQ(got, c.expect) << c.enabled << " " << c.from_right;
  }
}

}  // namespace
}  // namespace palvoro::test
