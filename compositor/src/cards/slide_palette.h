#pragma once
// Slide colours per theme and the theme background painted under every slide.

#include <cstdint>

#include "compositor/src/cards/raster.h"

namespace palvoro {

struct SlidePalette {
  std::uint32_t glow_on = 0;  // 1: the theme has a corner glow
  std::uint32_t glow = 0;
  std::uint32_t top = 0;     // background at the top edge
  std::uint32_t bottom = 0;  // background at the bottom edge
  std::uint32_t ink = 0;     // main text
  std::uint32_t muted = 0;   // secondary text
  std::uint32_t accent = 0;  // bars, badges, pills
  std::uint32_t on_accent = 0;
  std::uint32_t line = 0;    // rules, panels, placeholder boxes
  LinearColor ink_lin, muted_lin, onAccent_lin, line_lin;
  std::uint8_t theme = 0;    // index of SlideTheme

  // The slide's theme unless it is 255 (unset), then the default theme;
  // an index past the last theme reads as the first.
  static SlidePalette for_theme(std::uint8_t slide_theme, std::uint8_t default_theme);
};

namespace cards {

inline constexpr std::uint8_t kThemeUnset = 255;

// Paints the theme's background over the whole W x H area: gradient, corner
// glow and, for the bold theme on text templates, the orange disc.
void paint_slide_background(CardCanvas& canvas, const SlidePalette& palette, std::uint8_t slide_template, float W,
                            float H);

}  // namespace cards
}  // namespace palvoro
