// Paints every widget of the kit's second row in one frame, in both modes.
// With PALVORO_UI_GALLERY set to a folder, the frames are written there as
// PNG pictures for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/widgets/gradient.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/surfaces.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/raster.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

// Holds every value the gallery's widgets edit, so it must outlive the frame that paints them.
// Some fields feed two controls: mode and size each drive two segmented rows, and picked is shown
// by both the colour picker and a colour button.
struct GalleryState {
  int mode = 1;
  int size = 0;
  std::uint8_t tab = 1;
  bool on = true;
  Color picked{40, 80, 120, 160};
  Color swatch = Color::rgb(0xFF8A5C);
  // The stop at 0.4 is listed after the one at 1, because stops may stand in any order and are
  // placed by position.
  Gradient grad{{{0, Color::rgb(0x7C6CFF)}, {1, Color::rgb(0xFF7AB6)}, {0.4f, Color{40, 200, 120, 128}}}, 135};
};

void gallery(Ui& root, GalleryState& st) {
  paint_window_background(root);
  Ui ui = root.child(root.max_rect().shrink(16));
  ui.set_spacing({8, 10});
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    Segmented(st.mode).option(0, "Display").option(1, "Window").option(2, "Area").ui(row);
    Segmented(st.size).option(0, "S").option(1, "M").option(2, "L").compact().ui(row);
    // Disabling is done on a copy, so set_enabled is not called on the row itself.
    Ui off = row;
    off.set_enabled(false);
    Segmented(st.mode).option(0, "Off").option(1, "On").ui(off);
  });
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    badge(row, Badge{"Connected", "", true, Tone::Success});
    badge(row, Badge{"Not connected", "", true, Tone::Danger});
    badge(row, Badge{"Used next", "", false, Tone::Accent});
    badge(row, Badge{"Beta", "", false, Tone::Neutral});
    badge(row, Badge{"Check", "", false, Tone::Warning});
    keycaps_ui(row, Keycaps{{"Ctrl", "Shift", "K"}, false});
    keycaps_ui(row, Keycaps{{"Ctrl", "K"}, true});
  });
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    play_mark_ui(row, 48);
    wordmark(row, 32);
  }, "marks");
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    TabRail rail;
    rail.selected = &st.tab;
    rail.gap = 4;
    // Each flag singles out one item: the first is false just for 3, the second true just for 2,
    // the third true just for 0. Item 1, the number st.tab starts with, has none of these
    // exceptions.
    for (int i = 0; i < 4; ++i)
      rail.items.push_back(TabRailItem{"Tab", {}, "\xE2\x96\xA0", {}, i != 3, i == 2, i == 0, std::uint8_t(i)});
    // Both columns are placed by hand from the row's cursor: the rail is 50 wide, then a gap of
    // 10, then cards 310 wide.
    Ui col = row.child({{row.cursor().x + 10, row.cursor().y}, {row.cursor().x + 60, row.cursor().y + 200}});
    tab_rail_ui(rail, col);
    Ui cards = row.child({{row.cursor().x + 70, row.cursor().y}, {row.cursor().x + 380, row.cursor().y + 240}});
    card(Card{{}, 12, true, false}, cards, [&](Ui& in) {
      setting_row(SettingRow("Show clicks"), in, [&](Ui& cell) {
        Toggle t;
        t.on = &st.on;
        return toggle(cell, t);
      });
      // Offers two of the three sizes; the starting value 0 is an option in both controls.
      setting_row(SettingRow("A very long setting label that will not fit"), in, [&](Ui& cell) {
        Segmented(st.size).option(0, "S").option(1, "M").compact().ui(cell);
      });
    });
  }, "surfaces");
  // The lower areas are fixed places in root, outside the flow of ui, so a taller row above would
  // run into them, not push them down.
  Ui pick = root.child({{20, 400}, {260, 700}});
  color_picker(ColorPicker{{Color::rgb(0xFF8A5C), Color::rgb(0x3DD68C), Color{60, 60, 200, 200}}, &st.picked, 232, true}, pick);
  Ui right = root.child({{300, 400}, {700, 700}});
  right.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    color_button(ColorButton{{}, &st.swatch, 28, false, false, {}}, row);
    color_button(ColorButton{{}, &st.picked, 28, true, true, {}}, row);
  });
  gradient_editor_ui(st.grad, right);
}

TEST(WidgetGallery, PaintsInBothModes) {
  // Null when the variable is unset; then the vertex count is the one check made.
  const char* dir = std::getenv("PALVORO_UI_GALLERY");
  for (bool dark : {true, false}) {
    testing::Script s;
    s.in.screen = {720, 720};
    s.in.dark = dark;
    s.in.pointer = {60, 30};
    s.host.set_fonts(build_fonts(true).definitions);
    GalleryState st;
    s.frame([&](Ui& ui) { gallery(ui, st); });
    // Glyphs met for the first time are baked between frames, so the first frame may lack some.
    // The second, half a second later, is the one counted and written.
    s.t += 0.5;
    s.frame([&](Ui& ui) { gallery(ui, st); });
    // A low bar that catches a nearly blank frame, not a wrong look.
    EXPECT_GT(s.host.vertex_count(), 1000u);
    if (dir) {
      std::string path = std::string(dir) + (dark ? "/widgets-dark.png" : "/widgets-light.png");
      EXPECT_TRUE(testing::write_frame_png(s.host, 720, 720, path)) << path;
    }
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
