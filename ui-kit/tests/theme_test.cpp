/*
 * Checks which palette an area is given and the colours it holds. No host is shared between the
 * tests, so a theme stored in one can't reach another. The window background is checked as painted
 * in a finished frame, the other colours as looked up.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {
namespace {

// Only a Background shape exactly as large as the screen counts. Without one the test is marked
// failed but runs on with a default colour.
Color background_painted(Host& h, bool dark) {
  FrameInput in;
  in.dark = dark;
  Ui ui = h.begin_frame(in);
  paint_window_background(ui);
  h.end_frame();
  for (const Shape& s : h.shapes())
    if (s.layer == Layer::Background && s.rect == Rect{{0, 0}, in.screen}) return s.fill;
  ADD_FAILURE() << "no background";
  return {};
}

TEST(Theme, DefaultsAreUsedUntilAThemeIsStored) {
  Host h;
  EXPECT_FALSE(theme_installed(h));
  EXPECT_EQ(theme_handle(h), nullptr);
  EXPECT_EQ(theme_for(h, true), Palette::default_dark());
  EXPECT_EQ(theme_for(h, false), Palette::default_light());
  EXPECT_EQ(background_painted(h, true), Color::rgb(0x121212));
  EXPECT_EQ(background_painted(h, false), Color::rgb(0xF7F5F2));

  Theme t;
  t.dark.window_bg = Color::rgb(0x010203);
  store_theme(h, t);
  EXPECT_TRUE(theme_installed(h));
  EXPECT_EQ(background_painted(h, true), Color::rgb(0x010203));
  EXPECT_EQ(theme_handle(h)->tooltip_delay, 0.45f);
}

TEST(Theme, ModeComesFromTheAreaInEffect) {
  Host h;
  FrameInput in;
  in.dark = false;
  Ui ui = h.begin_frame(in);
  EXPECT_FALSE(theme(ui).dark);
  // The frame itself stays light; the mode is taken from the area asked about.
  Ui forced = ui.child(ui.max_rect());
  forced.set_dark(true);
  EXPECT_TRUE(theme(forced).dark);
  EXPECT_EQ(theme(forced).window_bg, Color::rgb(0x121212));
  h.end_frame();
}

TEST(Theme, PaletteValuesThatDifferByMode) {
  Palette d = Palette::default_dark(), l = Palette::default_light();
  // Shared accents, translucent premultiplied bytes as stored.
  EXPECT_EQ(d.accent, l.accent);
  EXPECT_EQ(d.notice, l.notice);
  EXPECT_EQ(d.hairline, (Color{18, 18, 18, 18}));
  EXPECT_EQ(l.highlight, (Color{153, 153, 153, 153}));
  // Premultiplied: the accent 255, 138, 92 at alpha 41 gives 138*41/255 = 22.2 → 22 and 92*41/255
  // = 14.8 → 15.
  EXPECT_EQ(d.accent_soft, (Color{41, 22, 15, 41}));
  EXPECT_EQ(l.focus, (Color{128, 69, 46, 128}));
  EXPECT_EQ(d.scrim, (Color{6, 6, 6, 158}));
  struct Case { int tone; Color dark; };
  // A tone without a colour of its own, 9 here, falls back to that of tone 0.
  for (Case c : {Case{0, d.text_secondary}, Case{1, d.accent}, Case{2, d.success}, Case{3, d.warning},
                 Case{4, d.danger}, Case{5, d.notice}, Case{9, d.text_secondary}})
    EXPECT_EQ(d.tone(c.tone), c.dark) << c.tone;
  // 255*0.38+0.5 = 97.4 → 97; 138*0.38+0.5 = 52.94 → 52; 92*0.38+0.5 = 35.46 → 35.
  EXPECT_EQ(selection_fill(d), (Color{97, 52, 35, 97}));
}

}  // namespace
}  // namespace palvoro::ui_kit
