#pragma once
// The Frame tab: the crop, the background card (gallery, gradient, colour or
// picture), the frame presets with corners and shadow, and the finer
// settings behind "More settings".

#include <optional>
#include <string_view>
#include <vector>

#include "editor/src/cells/blocks.h"

namespace palvoro::frame_tab {

struct FramePreset {
  std::string_view name;
  std::string_view description;
  float padding, corner_radius, shadow;
};
// The first preset the look matches within its tolerances.
std::optional<std::size_t> current_preset(const Style& style);

struct GradientPreset {
  std::string_view name;
  std::vector<std::uint32_t> colours;
  float angle_deg;
};
const std::vector<GradientPreset>& gradient_presets();
Background gradient_of(const GradientPreset& preset);
// Which panel the background shows: 0 Gallery, 1 Gradient, 2 Color, 3 Image.
std::uint8_t background_source(const Background& background);

// The gallery entries of a category (0 Featured … 5 Dark) as (name, title);
// the desktop tile has the name "\0desktop".
std::vector<std::pair<std::string, std::string>> gallery_entries(std::uint8_t category);

// The tile sizes for an available width: gallery (three columns) and the
// gradient and colour swatches (six columns).
ui_kit::Vec2 gallery_tile(float width);
ui_kit::Vec2 swatch_tile(float width);

// The shown frame rate of a stored one, and what picking a shown one writes.
std::size_t frame_rate_choice(std::uint32_t fps);

// The inset's origin presets: Even, Title bar, Footer, Left and Right; a
// preset shows as picked when the origin is exactly its point. True when
// one was picked.
bool inset_origin_presets(ui_kit::Ui& ui, Pair32& origin);
// The pad where the recording is dragged inside the band; the origin a
// point of the pad gives (each axis −1..1, to hundredths).
inline constexpr float kOriginBand = 10;
Pair32 inset_origin_at(ui_kit::Rect pad, ui_kit::Vec2 at);
bool inset_origin_pad(ui_kit::Ui& ui, Pair32& origin);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::frame_tab
