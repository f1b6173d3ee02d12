#pragma once
// Program icons for the capture targets and the agents' screens: a window's
// own icon (the pictures it sets on itself) or the icon its desktop entry
// names, as a square picture in 8-bit RGBA with straight alpha.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace palvoro::program_icon {

using Pixels = std::vector<std::uint8_t>;  // size × size × 4, rows top to bottom

// The icon of an executable, from the desktop entry that starts it, at
// `size` pixels; none when it has none or it cannot be read.
std::optional<Pixels> read_executable_icon(const std::filesystem::path& executable, std::uint16_t size);
std::optional<Pixels> read_executable_icon_in(const std::filesystem::path& executable, std::uint16_t size,
                                              const std::vector<std::filesystem::path>& data_dirs);

// The file of a theme icon (or an icon's own path): the smallest picture at
// least `size` pixels wide in the hicolor theme, else its largest, else
// pixmaps/.
std::optional<std::filesystem::path> find_icon_file(const std::string& icon, std::uint16_t size,
                                                    const std::vector<std::filesystem::path>& data_dirs);

// A window's icon at `size` pixels: the picture it sets on itself, else the
// icon of the desktop entry that starts its process; none without either.
std::optional<Pixels> window_icon(std::uint32_t window, std::uint32_t pid, std::uint16_t size);

// A straight-alpha RGBA picture scaled to size × size (averaging the
// covered pixels, weighted by their alpha).
Pixels scale_square(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::uint16_t size);

}  // namespace palvoro::program_icon
