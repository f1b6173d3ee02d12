#pragma once
// The keycap sprite of the keys-on-screen overlay: a translucent rounded plate
// with a soft shadow holding one keycap per label and an optional press count,
// or the typed text with a caret. Drawn on the CPU in linear light and handed
// out as premultiplied, sRGB-encoded RGBA8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/overlays/shortcuts.h"
#include "compositor/src/style/overlays.h"
#include "compositor/src/text/fonts.h"

namespace palvoro {

struct KeycapImage {
  std::vector<std::uint8_t> pixels;  // RGBA8, premultiplied, sRGB-encoded
  std::uint32_t width = 0, height = 0;
  float margin = 0;  // around the plate, both ways
  float plate_width = 0, plate_height = 0;
};

// A linear-light, premultiplied float canvas.
struct KeycapCanvas {
  int width = 0, height = 0;
  std::vector<float> px;  // 4 floats a pixel
};

namespace keycaps {

KeycapImage render(OverlayTextRenderer& r, const shortcuts::Content& content, KeycapTheme theme, float size);
float measure_text(OverlayTextRenderer& r, std::string_view text, float size);
// One line centred on (cx, cy); colour is linear RGB with alpha.
void draw_text(OverlayTextRenderer& r, KeycapCanvas& canvas, std::string_view text, float size, float cx, float cy,
               const float colour[4]);
// A renderer with the glyphs of a sample sprite already cached.
OverlayTextRenderer warm_up(float size, KeycapTheme theme);

}  // namespace keycaps
}  // namespace palvoro
