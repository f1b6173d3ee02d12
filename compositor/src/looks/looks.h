#pragma once
// The built-in camera looks: named sets of lighting, touch-up, slider and
// colour-grade settings. A style does not store its look; it is recognised
// by comparing the style's settings with each look.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "compositor/src/style/camera.h"

namespace palvoro::camera_looks {

// In this order; the order breaks ties in `closest_look`.
enum class CameraLook { Original, Natural, Studio, Warm, Crisp, Soft, Film, Mono };
inline constexpr std::size_t kLookCount = 8;

std::string_view look_id(CameraLook look);
std::string_view look_label(CameraLook look);
std::string_view look_description(CameraLook look);
const std::array<CameraLook, kLookCount>& all_looks();

// Writes the look's settings into the style, leaving every other field alone.
void apply_look(CameraLook look, CameraStyle& style);

// The names of the settings in which the style differs from the look, in a
// fixed order ("touch_up", "fix_lighting", "warmth", "colour", ...).
std::vector<std::string_view> look_distance(CameraLook look, const CameraStyle& style);

// The first look the style matches exactly.
std::optional<CameraLook> matching_look(const CameraStyle& style);

// The look with the fewest differences, and those differences.
std::pair<CameraLook, std::vector<std::string_view>> closest_look(const CameraStyle& style);

// The look a typed word names ("b&w", "Black and White", "auto", ...).
std::optional<CameraLook> look_from_word(std::string_view text);


}  // namespace palvoro::camera_looks
