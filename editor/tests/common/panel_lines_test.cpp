// The shared text lines and small panel buttons: their typography in both
// modes, and what a press reports to the panel.

#include <gtest/gtest.h>

#include "editor/src/common/panel_buttons.h"
#include "editor/src/common/panel_texts.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/script.h"

namespace palvoro::test {
namespace {

using ui_kit::Color;
using ui_kit::FontFamily;

TEST(PanelTexts, TipLineAndCaptionLabelFollowTheMode) {
  ui_kit::testing::Script script;
  ui_kit::install(script.host);
  script.in.screen = {600, 200};
  for (const bool dark : {true, false}) {
    // The mode belongs to the frame's input, so it has to be set before the frame is drawn. Both
    // modes run on the same host.
    script.in.dark = dark;
    script.frame([](ui_kit::Ui& ui) {
      panel_texts::tip_line(ui, "Takes replace the recording where they sit");
      panel_texts::caption_label(ui, "Camera");
    });
    // Only the secondary colour changes with the mode; the icon's accent colour is the same in
    // both.
    const Color secondary = Color::rgb(dark ? 0xB0ABA4 : 0x6A655F);
    const ui_kit::Shape* icon = script.text(ui_kit::icons::kInfo);
    const ui_kit::Shape* tip = script.text("Takes replace the recording where they sit");
    const ui_kit::Shape* caption = script.text("Camera");
    ASSERT_TRUE(icon && tip && caption) << dark;
    EXPECT_EQ(icon->fill, Color::rgb(0xFF8A5C)) << dark;
    EXPECT_EQ(icon->font.size, 14);
    EXPECT_EQ(tip->fill, secondary) << dark;
    EXPECT_EQ(tip->font, (ui_kit::FontChoice{FontFamily::Proportional, 12}));
    EXPECT_EQ(caption->fill, secondary) << dark;
    EXPECT_EQ(caption->font, (ui_kit::FontChoice{FontFamily::Medium, 12}));
    // The icon leads the text on one row.
    EXPECT_LT(icon->rect.max.x, tip->rect.min.x);
    // The centres may differ by a few pixels, as the icon is set at size 14 and the text at size
    // 12.
    EXPECT_LT(std::abs(icon->rect.center().y - tip->rect.center().y), 4.0f);
    ASSERT_TRUE(script.host.find_access("Camera"));
    EXPECT_EQ(script.host.find_access("Camera")->role, ui_kit::Role::Label);
  }
}

// Only the last folder of the path is shown. A slash at the end must not turn that name into an
// empty one, so both spellings give "Videos".
TEST(PanelTexts, TheLocationJoinsTheFolderAndTheOutputs) {
  EXPECT_EQ(panel_texts::location_text("/home/me/Videos", {"Demo.mp4", "Demo.gif"}), "Videos / Demo.mp4 + Demo.gif");
  EXPECT_EQ(panel_texts::location_text("/home/me/Videos/", {"Demo.mp4"}), "Videos / Demo.mp4");
}

TEST(PanelTexts, TheLocationLabelLeavesTheRowsControlsTheirRoom) {
  ui_kit::testing::Script script;
  ui_kit::install(script.host);
  script.in.screen = {800, 100};
  const std::vector<std::string> outputs = {"A demo with a rather long name.mp4", "A demo with a rather long name.gif"};
  const std::string whole = panel_texts::location_text("/home/me/Videos", outputs);
  for (const float width : {700.0f, 220.0f}) {
    SCOPED_TRACE(width);
    script.frame([&](ui_kit::Ui& ui) { panel_texts::location_label(ui, "/home/me/Videos", outputs, width); });
    // The label is looked up by its role, because its text may have been cut and is not known
    // beforehand. The drawn shape is then found by the text the node reports.
    const ui_kit::AccessNode* node = nullptr;
    for (const ui_kit::AccessNode& n : script.host.access_nodes())
      if (n.role == ui_kit::Role::Label) node = &n;
    ASSERT_NE(node, nullptr);
    const ui_kit::Shape* text = script.text(node->label);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font.size, 13);
    // The label leaves 84 px of the row free: a width of 700 gives it at most 616, and 220 at most
    // 136.
    EXPECT_LE(text->rect.width(), width - 84);
    // At 700 the whole text has to fit uncut; at 220 it has to end in an ellipsis.
    if (width > 600) EXPECT_EQ(node->label, whole);
    else EXPECT_TRUE(node->label.ends_with("\u2026")) << node->label;
  }
}

TEST(PanelButtons, APressReportsToThePanel) {
  ui_kit::testing::Script script;
  ui_kit::install(script.host);
  script.in.screen = {600, 200};
  bool show = false;
  // Stays empty until the press, when the button turns show on and also fills in the name of the
  // undo step.
  std::optional<std::string> undo_label;
  const auto draw = [&](ui_kit::Ui& ui) { panel_buttons::show_me_button(ui, show, undo_label); };
  script.frame(draw);
  const ui_kit::AccessNode* button = script.host.find_access("Show me");
  ASSERT_TRUE(button);
  EXPECT_FALSE(show);
  // The centre is taken from the frame just drawn, before click uses draw again.
  script.click(button->rect.center(), draw);
  EXPECT_TRUE(show);
  EXPECT_EQ(undo_label, "Show the camera");

  bool refresh = false;
  bool fetching = true;
  const auto stats = [&](ui_kit::Ui& ui) { panel_buttons::refresh_button(ui, fetching, refresh); };
  script.frame(stats);
  EXPECT_FALSE(script.host.find_access("Refresh")) << "a spinner while the numbers are fetched";
  // The lambda holds fetching by reference, so the next frame drawn with it shows the button in
  // place of the spinner.
  fetching = false;
  script.frame(stats);
  const ui_kit::AccessNode* refresh_node = script.host.find_access("Refresh");
  ASSERT_TRUE(refresh_node);
  script.click(refresh_node->rect.center(), stats);
  EXPECT_TRUE(refresh);
}

}  // namespace
}  // namespace palvoro::test
