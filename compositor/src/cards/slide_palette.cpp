/*
 * Turns a slide's theme number into a palette and paints the card background from it. The lookup
 * copies one row of a constant table and adds linear forms of four colours. The painter then works
 * from that palette and the template number, and the resolved theme index kept in the palette
 * decides where the glow sits and whether the disc is drawn.
 */
#include "compositor/src/cards/slide_palette.h"

namespace palvoro {
namespace {

struct ThemeRow {
  std::uint32_t top, bottom, ink, muted, accent, on_accent, line, glow, glow_on;
};

// Rows are indexed by theme number and filled by position. The painter tests for themes 0, 1, 2
// and 5 by number, so reordering rows means changing it too.
constexpr ThemeRow kThemes[6] = {
    {0xf7f5f2, 0xf2eee8, 0x1e1e1e, 0x6a655f, 0xff8a5c, 0x1e1e1e, 0xe6e2db, 0xffe0d0, 1},  // paper
    {0x161514, 0x121212, 0xf7f5f2, 0xa9a49d, 0xff8a5c, 0x1e1e1e, 0x26241f, 0xff8a5c, 1},  // stage
    {0xffa17d, 0xff8a5c, 0x1e1e1e, 0x4a2e22, 0x1e1e1e, 0xf7f5f2, 0xffb394, 0xffe0d0, 1},  // vovozez
    {0xffffff, 0xffffff, 0x1e1e1e, 0x6a655f, 0x1e1e1e, 0xffffff, 0xefedea, 0x000000, 0},  // minimal
    {0x1b2a44, 0x0d1626, 0xf3f6fb, 0x9daac0, 0x8cc2ff, 0x0d1626, 0x243553, 0x6fa8ff, 1},  // midnight
    {0x1e1e1e, 0x1e1e1e, 0xf7f5f2, 0xb5b0a8, 0xff8a5c, 0x1e1e1e, 0x2e2c29, 0x000000, 0},  // bold
};

// Templates that show pictures: the bold disc stays off them.
bool picture_template(std::uint8_t t) { return t == 3 || t == 4 || t == 6 || t == 7; }

}  // namespace

SlidePalette SlidePalette::for_theme(std::uint8_t slide_theme, std::uint8_t default_theme) {
  std::uint8_t index = slide_theme == cards::kThemeUnset ? default_theme : slide_theme;
  // Checked after the default is taken, so an unset slide with a default of 255 also lands on row
  // 0.
  if (index > 5) index = 0;
  const ThemeRow& row = kThemes[index];
  SlidePalette p;
  p.glow_on = row.glow_on;
  p.glow = row.glow;
  p.top = row.top;
  p.bottom = row.bottom;
  p.ink = row.ink;
  p.muted = row.muted;
  p.accent = row.accent;
  p.on_accent = row.on_accent;
  p.line = row.line;
  p.ink_lin = raster::rgb_linear(row.ink);
  p.muted_lin = raster::rgb_linear(row.muted);
  p.onAccent_lin = raster::rgb_linear(row.on_accent);
  p.line_lin = raster::rgb_linear(row.line);
  p.theme = index;
  return p;
}

namespace cards {

void paint_slide_background(CardCanvas& canvas, const SlidePalette& palette, std::uint8_t slide_template, float W,
                            float H) {
  const LinearColor top = raster::rgb_linear(palette.top), bottom = raster::rgb_linear(palette.bottom);
  if (palette.glow_on != 1) {
    raster::fill_round_rect_gradient(canvas, {0, 0, W, H}, 0, top, bottom);
  } else {
    // Used as it stands by glowing themes without a case below, such as 4: on the right edge, just
    // above the top.
    CardPoint centre{W, -0.05f * H};
    float opacity = 0.22f;
    switch (palette.theme) {
      case 0: centre = {1.02f * W, -0.10f * H}, opacity = 0.55f; break;
      case 1: centre = {-0.05f * W, 1.10f * H}, opacity = 0.16f; break;
      case 2: centre = {0.05f * W, -0.15f * H}, opacity = 0.45f; break;
      default: break;
    }
    raster::fill_gradient_with_glow(canvas, {0, 0, W, H}, 0, top, bottom, centre, 1.05f * H,
                                    raster::rgb_linear(palette.glow, opacity));
  }
  if (palette.theme == 5 && !picture_template(slide_template)) {
    // The disc is centred at (0.93 W, 0.98 H), so it runs past the bottom edge: at H = 1000, r is
    // 360 and it reaches down to 1340.
    const float r = 0.36f * H;
    raster::fill_round_rect_vovozez(canvas, {0.93f * W - r, 0.98f * H - r, 2 * r, 2 * r}, r);
  }
}

}  // namespace cards
}  // namespace palvoro
