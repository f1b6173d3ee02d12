#pragma once
// Colour data shared by the compositor and the editor: the procedural
// wallpaper presets, the named four-colour palettes, the palette that
// follows a project's background and the grain over it. Colours
// are sRGB-encoded (0xRRGGBB or floats of those) unless said otherwise.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "compositor/src/style/background.h"
#include "compositor/src/style/cards.h"

namespace palvoro::compositor {

enum class WallpaperStyle : std::uint8_t { Mesh, Aurora, Silk };

struct WallpaperPoint {
  float x = 0, y = 0, radius = 0;
  std::uint32_t color = 0;
};

struct WallpaperPreset {
  std::string_view id;
  std::string_view label;
  std::vector<WallpaperPoint> points;
  std::uint32_t base = 0;
  float warp = 0, warp_scale = 0, seed = 0, grain = 0, vignette = 0;
  WallpaperStyle style = WallpaperStyle::Mesh;
  bool dark = false;
};

namespace wallpaper {
// The 21 presets in lookup order.
const std::vector<WallpaperPreset>& presets();
// The preset with exactly this id (case counts), or none.
const WallpaperPreset* preset(std::string_view id);
// The preset of that id, else "stage".
const WallpaperPreset& preset_or_stage(std::string_view id);
// Whether a wallpaper name is one of the pictures the program carries.
bool is_picture(std::string_view name);
}  // namespace wallpaper

// Ground, ink, accent and second accent, RGBA floats with alpha 1.
struct Palette {
  Color ground, ink, accent, accent2;
  bool operator==(const Palette&) const = default;
};

struct NamedPalette {
  std::string_view name;
  Palette palette;
};

namespace palettes {
std::vector<NamedPalette> named();
// The palette that suits the background. A picture background (an
// image, the desktop's picture) takes `picture_colour`, its main colour,
// when the caller has read it; the stage's colours when not.
Palette for_background(const Background& background, std::optional<Color> picture_colour = std::nullopt);
}  // namespace palettes

// The grain the composite adds over a background: the grain of the preset
// that the background pass draws procedurally, else 0.
float background_grain(const Background& background, bool picture_held);

}  // namespace palvoro::compositor
