#pragma once
// The look picker's preview tiles: a mock page with a button (or a line of
// words) and a callout of one look with a short sample text, placed and drawn
// as in a video, rendered on the CPU into an opaque RGBA image.

#include <cstdint>
#include <vector>

#include "compositor/src/cards/callout_colors.h"
#include "compositor/src/cards/raster.h"
#include "compositor/src/text/font_system.h"
#include "project/src/callouts.h"

namespace palvoro {

struct LookSettings {
  CalloutLook look = CalloutLook::Label;
  bool dark = false;
  CalloutColorKind choice = CalloutColorKind::Auto;
  std::uint32_t custom = 0;
  bool numbered = false;
  CardColourSettings cards;  // the card settings' theme and own colour
  std::uint16_t weight = 600;
  float padding = 1, corners = 1, shadow = 1;
};

// Linear-light RGB, three floats a pixel, row by row.
struct TileBuffer {
  std::vector<float> rgb;
  std::uint32_t width = 8, height = 8;
};

struct TileImage {
  std::vector<std::uint8_t> rgba;  // sRGB, alpha 255
  std::uint32_t width = 8, height = 8;
};

namespace cards {

// An anti-aliased rounded rectangle blended into the tile at `opacity`.
void fill_rounded_rect(TileBuffer& buf, const CardRect& r, float radius, const LinearColor& colour, float opacity);

// A tile of at least 8 × 8 pixels (the picker uses 176 × 116).
TileImage render_look_preview(text::FontSystem& fonts, const LookSettings& settings, std::uint32_t width,
                              std::uint32_t height);

}  // namespace cards
}  // namespace palvoro
