#pragma once
// Background pictures: the built-in wallpaper library (our own pictures,
// drawn at build time), the computer's desktop picture, and how light a
// background is.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "compositor/src/scene/wallpaper_table.h"
#include "compositor/src/style/background.h"

namespace palvoro {
namespace library {

struct WallpaperEntry {
  std::string_view id;
  std::string_view title;
  std::span<const std::uint8_t> picture;    // WebP
  std::span<const std::uint8_t> thumbnail;  // JPEG
  std::uint32_t colour = 0;                 // average colour, 0xRRGGBB
  std::uint8_t group = 0;
  bool dark = false;
};

std::span<const WallpaperEntry> entries();
// Exact, case-sensitive.
const WallpaperEntry* find(std::string_view id);
bool contains(std::string_view id);
// The gallery section; an id outside the table names a drawn preset:
// "stage" is in section 0, every other one in section 1.
std::uint8_t group_of(std::string_view id);

}  // namespace library

namespace desktop_picture {

// The copy of the desktop picture the system keeps under APPDATA, when it
// exists.
std::optional<std::filesystem::path> path();

}  // namespace desktop_picture

namespace background {

// 0 for black to 1 for white: colours by their luminance raised to 1 / 2.2,
// gradients by the mean of their colours, pictures as 0.2.
double lightness(const Background& background);

}  // namespace background
}  // namespace palvoro
