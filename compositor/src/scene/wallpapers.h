#pragma once
// Background pictures: the built-in wallpaper library (our own pictures,
// drawn at build time), the computer's desktop picture, and how light a
// background is.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"
#include "compositor/src/scene/wallpaper_table.h"
#include "compositor/src/style/background.h"

namespace palvoro {

namespace images {

// Picture bytes of one of the six built-in formats (told from the bytes, not
// a name) decoded into an upright RGBA picture; a picture that needs more
// than 512 MiB is refused. Other formats are errors.
Result<RgbaPicture> decode_bytes(std::span<const std::uint8_t> bytes);

}  // namespace images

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
// The gallery section's name ("Featured", "Blends", "Abstract", "Scenic",
// "Minimal", "Dark"); sections past the last read as the last.
std::string_view group_name(std::uint8_t group);

// The decoded full picture. The last three decoded wallpapers are kept for
// the whole process; decoding runs outside the cache's lock, so two threads
// missing one wallpaper at once both decode it.
Result<RgbaPicture> decode(const WallpaperEntry& entry);
// The gallery thumbnail (JPEG), decoded each time.
Result<RgbaPicture> decode_thumbnail(const WallpaperEntry& entry);

}  // namespace library

namespace desktop_picture {

// The desktop's background picture, when the desktop's settings name a
// local file that exists: GNOME's background settings ("picture-uri"), KDE
// Plasma's applets file ("Image=" of the desktop's image wallpaper, a
// wallpaper package's largest picture) or Xfce's desktop channel
// ("last-image"); the desktop the session names first.
std::optional<std::filesystem::path> path();
// The decoded desktop picture: "The desktop reports no desktop picture"
// without one, else the reader's error with "reading the desktop picture
// <path>".
Result<RgbaPicture> load();

}  // namespace desktop_picture

namespace background {

// 0 for black to 1 for white: colours by their luminance raised to 1 / 2.2,
// gradients by the mean of their colours, pictures as 0.2.
double lightness(const Background& background);

// The picture behind a picture, wallpaper or desktop background; none for
// colours, gradients, drawn presets and pictures that cannot be read (the
// wallpaper and desktop failures are logged to standard error).
std::optional<RgbaPicture> picture(const Background& background);

// The picture's main colour: the mean of at most 64 x 64 evenly spread
// pixels, each weighted by its opacity, alpha 1 (the way the library's
// listed colours are averaged); none for a picture with nothing opaque.
std::optional<Color> main_colour(const RgbaPicture& picture);

}  // namespace background
}  // namespace palvoro
