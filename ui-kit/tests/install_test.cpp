/*
 * Checks that installing a theme on a host yields the expected styles, fonts and motion. The style
 * and reinstall tests derive a toolkit style from a bare host after install_with, so the install
 * has to come first. The motion test instead draws a toggle through a scripted host and reads the
 * painted shapes.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

TEST(Install, StylesFollowThePalettes) {
  Host host;
  install_with(host, Theme{}, true);
  ToolkitStyle dark = toolkit_style(host, true), light = toolkit_style(host, false);
  EXPECT_EQ(dark.text_edit_bg, Color::rgb(0x151517));
  EXPECT_EQ(dark.text_cursor, Color::rgb(0xFF976C));
  EXPECT_EQ(dark.text_cursor_width, 1.5f);
  for (const ToolkitStyle* s : {&dark, &light}) {
    EXPECT_EQ(s->selection_fill, (Color{97, 52, 35, 97}));
    EXPECT_EQ(s->tooltip_delay, 0.45f);
    EXPECT_EQ(s->tooltip_grace, 0.3f);
    EXPECT_EQ(s->text_styles.at(TextStyle::Heading), (FontChoice{FontFamily::ExtraBold, 20}));
    EXPECT_EQ(s->drag_value_style, TextStyle::Monospace);
  }
  EXPECT_TRUE(dark.dark);
  EXPECT_FALSE(light.dark);
  EXPECT_EQ(dark.inactive.fill, Theme{}.dark.surface);
  EXPECT_EQ(light.hovered.fill, Theme{}.light.surface_hover);
  EXPECT_EQ(host.tooltip_delay(), 0.45f);
  EXPECT_TRUE(host.has_fonts());
}

TEST(Install, ZeroAnimationTimeMakesMotionJump) {
  testing::HostScript s;
  Theme t;
  // Zero duration has to finish the motion within a single frame, so two frames are enough to see
  // both ends.
  t.animation_time = 0;
  install_with(s.host, t, true);
  bool on = false;
  float knob_x[2] = {};
  auto body = [&](Ui& ui) {
    ui.allocate({0, 0});
    Toggle t;
    t.on = &on;
    toggle_ui(ui, t);
    // The last rounded rectangle narrower than 30 counts as the knob; its centre goes into slot 0
    // while off and slot 1 once on.
    for (const Shape& sh : ui.host().shapes())
      if (sh.kind == ShapeKind::Rect && sh.rounding > 0 && sh.rect.width() < 30) knob_x[on] = sh.rect.center().x;
  };
  s.frame(body);
  on = true;
  s.frame(body);  // one frame later the knob is already at the other end
  EXPECT_GT(knob_x[1] - knob_x[0], 10);
}

TEST(Install, InstallingTwiceKeepsOneThemeAndTheSameStyles) {
  Host host;
  install_with(host, Theme{}, true);
  ToolkitStyle first = toolkit_style(host, true);
  Theme other;
  other.tooltip_delay = 1;
  set_theme(other, host);
  EXPECT_EQ(toolkit_style(host, true).tooltip_delay, 1);
  // The second install must overwrite the changed theme, bringing the delay from 1 back to 0.45.
  install_with(host, Theme{}, true);
  EXPECT_EQ(toolkit_style(host, true).tooltip_delay, first.tooltip_delay);
  EXPECT_EQ(theme_handle(host)->tooltip_delay, 0.45f);
}

}  // namespace
}  // namespace palvoro::ui_kit
