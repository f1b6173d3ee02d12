// Paints every widget of the kit's second row in one frame, in both modes.
// With PALVORO_UI_GALLERY set to a folder, the frames are written there as
// PNG pictures for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui-kit/src/badge.h"
#include "ui-kit/src/fonts.h"
#include "ui-kit/src/keycaps.h"
#include "ui-kit/src/paint.h"
#include "ui-kit/src/segmented.h"
#include "ui-kit/src/theme.h"
#include "ui-kit/tests/raster.h"
#include "ui-kit/tests/script.h"

namespace palvoro::ui_kit {
namespace {

struct GalleryState {
  int mode = 1;
  int size = 0;
};

void gallery(Ui& root, GalleryState& st) {
  paint_window_background(root);
  Ui ui = root.child(root.max_rect().shrink(16));
  ui.set_spacing({8, 10});
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    Segmented(st.mode).option(0, "Display").option(1, "Window").option(2, "Area").ui(row);
    Segmented(st.size).option(0, "S").option(1, "M").option(2, "L").compact().ui(row);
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
    logo_mark(row, 24);
    wordmark(row, 32);
  }, "marks");
}

TEST(WidgetGallery, PaintsInBothModes) {
  const char* dir = std::getenv("PALVORO_UI_GALLERY");
  for (bool dark : {true, false}) {
    testing::Script s;
    s.in.screen = {720, 400};
    s.in.dark = dark;
    s.in.pointer = {60, 30};
    s.host.set_fonts(build_fonts(true).definitions);
    GalleryState st;
    s.frame([&](Ui& ui) { gallery(ui, st); });
    s.t += 0.5;
    s.frame([&](Ui& ui) { gallery(ui, st); });
    EXPECT_GT(s.host.vertex_count(), 1000u);
    if (dir) {
      std::string path = std::string(dir) + (dark ? "/widgets-dark.png" : "/widgets-light.png");
      EXPECT_TRUE(testing::write_frame_png(s.host, 720, 400, path)) << path;
    }
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
