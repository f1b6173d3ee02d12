// The Pointer tab's keys-position picker and colour swatches: the themes'
// own colours, which swatch is selected, and clicks on the drawn controls.

#include "editor/src/cells/pointer_cells.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/tests/cells/drawn_area.h"
#include "ui-kit/testing/raster.h"
#include "base/testing/testing.h"

namespace palvoro::test {
namespace {

using namespace pointer_cells;

// Packs a colour as 0xRRGGBB so it can be compared with the table; alpha is left out. Each
// component is rounded, not cut: {1, 0.5, 0} gives 255, 128 and 0, so 0xFF8000. Components must
// lie in 0..1, or they would spill into their neighbours' bits.
std::uint32_t hex(const Color& c) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

TEST(PointerColours, ThemesCarryTheirOwnColoursAndSwatchesMatchOnlyExactSets) {
  struct Case {
    CursorTheme theme;
    std::uint32_t fill, rim, accent, click;
  } cases[] = {
      {CursorTheme::Classic, 0x000000, 0xFFFFFF, 0x664FED, 0xF6F6F6},
      {CursorTheme::Light, 0xFFFFFF, 0x14141A, 0x664FED, 0xF6F6F6},
      {CursorTheme::Soft, 0x664FED, 0xFFFFFF, 0x9485FF, 0xF6F6F6},
      {CursorTheme::Glass, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {CursorTheme::Laser, 0xFF8A5C, 0xF7F5F2, 0xFF8A5C, 0xFF8A5C},
      {CursorTheme::Play, 0xFF8A5C, 0x1E1E1E, 0xFFA17D, 0xFF8A5C},
      {CursorTheme::Sketch, 0xFFE0D0, 0x1E1E1E, 0xFF8A5C, 0xFF8A5C},
      {CursorTheme::Pixel, 0x1E1E1E, 0xF7F5F2, 0xFF8A5C, 0xFF8A5C},
  };
  for (const auto& c : cases) {
    const CursorColors got = theme_colours(c.theme);
    EXPECT_EQ(hex(got.fill), c.fill) << static_cast<int>(c.theme);
    EXPECT_EQ(hex(got.rim), c.rim) << static_cast<int>(c.theme);
    EXPECT_EQ(hex(got.accent), c.accent) << static_cast<int>(c.theme);
    EXPECT_EQ(hex(got.click), c.click) << static_cast<int>(c.theme);
  }

  const auto sets = colour_sets();
  ASSERT_EQ(sets.size(), 7u);
  EXPECT_EQ(sets.front().name, "Palvoro");
  EXPECT_EQ(sets.back().name, "Grape");
  // A fresh cursor has no colours of its own, which selects swatch 0, the theme's. The sets follow
  // from 1, so sets[4] is swatch 5.
  CursorSettings cursor;
  EXPECT_EQ(selected_swatch(cursor), 0u) << "the theme's own colours";
  cursor.colors = sets[4].colours;
  EXPECT_EQ(selected_swatch(cursor), 5u);
  // The match is exact on each component, so a slightly changed set counts as custom colours and
  // no swatch is marked.
  cursor.colors->accent.g += 0.01f;
  EXPECT_EQ(selected_swatch(cursor), std::nullopt) << "one component off selects nothing";
}

class DrawnPointerPieces : public ::testing::Test {
 protected:
  template <class F>
  void frame(F&& draw) {
    drawn.frame(draw);
  }
  template <class F>
  void click(F&& draw, std::string_view label) {
    drawn.click(draw, label);
  }
  // The area's corner at 20, 20 is where the 20s in the position checks below come from.
  DrawnArea drawn{{{20, 20}, {340, 380}}};
  ui_kit::Host& host = drawn.host;
};

TEST_F(DrawnPointerPieces, ThePickerHighlightsTheCurrentPlaceAndAClickMovesTheKeys) {
  ShortcutPosition position = ShortcutPosition::TopCenter;
  bool changed = false;
  // The picker reports a change only for the frame in which it happens, so the results are
  // gathered over all frames of a click.
  auto draw = [&](ui_kit::Ui& ui) { changed |= keys_position_picker(ui, position); };
  frame(draw);
  struct Place {
    ShortcutPosition position;
    int row, column;
    const char* label;
  };
  // Rows and columns count from 0. Centres are 42 apart across and 40 down, starting 18 and 14 in
  // from the area's corner, so "Bottom right" at row 1, column 2 is centred at x 20 + 18 + 84 =
  // 122 and y 20 + 14 + 40 = 74.
  const Place places[] = {
      {ShortcutPosition::TopLeft, 0, 0, "Top left"},       {ShortcutPosition::TopCenter, 0, 1, "Top centre"},
      {ShortcutPosition::TopRight, 0, 2, "Top right"},     {ShortcutPosition::BottomLeft, 1, 0, "Bottom left"},
      {ShortcutPosition::BottomCenter, 1, 1, "Bottom centre"}, {ShortcutPosition::BottomRight, 1, 2, "Bottom right"},
  };
  for (const Place& place : places) {
    const ui_kit::AccessNode* n = host.find_access(place.label);
    ASSERT_TRUE(n) << place.label;
    EXPECT_EQ(n->selected, place.position == ShortcutPosition::TopCenter) << place.label;
    // Cells sit where their row and column put them, 30 × 14 each.
    EXPECT_FLOAT_EQ(n->rect.center().x, 20 + 18 + 42.0f * place.column) << place.label;
    EXPECT_FLOAT_EQ(n->rect.center().y, 20 + 14 + 40.0f * place.row) << place.label;
    EXPECT_FLOAT_EQ(n->rect.width(), 30);
  }
  click(draw, "Bottom right");
  EXPECT_TRUE(changed);
  EXPECT_EQ(position, ShortcutPosition::BottomRight);
}

TEST_F(DrawnPointerPieces, SwatchesSwitchBetweenTheThemesColoursAndTheSets) {
  CursorSettings cursor;
  // The first swatch is named after the theme, hence "Glass colours" below.
  cursor.theme = CursorTheme::Glass;
  bool changed = false;
  auto draw = [&](ui_kit::Ui& ui) { changed |= cursor_colour_swatches(ui, cursor); };
  frame(draw);
  ASSERT_TRUE(host.find_access("Glass colours"));
  EXPECT_TRUE(host.find_access("Glass colours")->selected);
  for (const ColourSet& set : colour_sets()) EXPECT_TRUE(host.find_access(set.name)) << set.name << " shown";

  click(draw, "Mint");
  EXPECT_TRUE(changed);
  ASSERT_TRUE(cursor.colors);
  EXPECT_EQ(*cursor.colors, colour_sets()[5].colours);
  // Draws once more from the colours just stored, so the selected marks are read from a frame that
  // began with them.
  frame(draw);
  EXPECT_TRUE(host.find_access("Mint")->selected);
  EXPECT_FALSE(host.find_access("Glass colours")->selected);

  // The picture is taken while "Mint" is selected. It goes to the gallery folder if one is set,
  // otherwise to the temporary one, and covers 400 by 300 of the larger screen.
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  TempDir dir{"swatches"};
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 400, 300, (out / "pointer-swatches.png").string()));

  // Still true from the click on "Mint", and draw only ever adds to it, so without this reset the
  // next check would prove nothing.
  changed = false;
  click(draw, "Glass colours");
  EXPECT_TRUE(changed);
  // Going back empties the optional rather than copying the theme's colours into it, so the cursor
  // follows its theme again.
  EXPECT_FALSE(cursor.colors) << "back to the theme's own colours";
}

}  // namespace
}  // namespace palvoro::test
