#pragma once
// The built-in wallpapers: ids as projects store them, titles as people see
// them, each picture's average colour, its gallery section and whether it
// is dark. Header-only so that the build-time picture generator shares it.

#include <array>
#include <cstdint>
#include <string_view>

namespace palvoro::library {

struct WallpaperRow {
  std::string_view id;
  std::string_view title;
  std::uint32_t colour;  // 0xRRGGBB
  std::uint8_t group;    // gallery section 0..5
  bool dark;
};

inline constexpr std::array<WallpaperRow, 38> kWallpaperRows{{
    {"apricot-dunes", "Vovozez Dunes", 0xd6996a, 0, false},
    {"ink-bloom", "Ink Bloom", 0x37231e, 0, true},
    {"paper-folds", "Paper Folds", 0xd1bead, 0, false},
    {"apricot-glass", "Vovozez Glass", 0x614339, 0, true},
    {"stage-light", "Stage Light", 0x392b22, 0, true},
    {"apricot-sun", "Vovozez Sun", 0xba6a65, 0, false},
    {"glass-waves", "Glass Waves", 0x13316f, 2, true},
    {"pearl-ribbons", "Pearl Ribbons", 0xc7bae0, 2, false},
    {"soft-forms", "Soft Forms", 0xe0cab2, 2, false},
    {"paper-layers", "Paper Layers", 0x80c0bd, 2, false},
    {"prism", "Prism", 0x11181e, 2, true},
    {"silk-emerald", "Emerald Silk", 0x0f2c20, 2, true},
    {"marble-swirl", "Marble Swirl", 0xc9beb6, 2, false},
    {"bubbles", "Bubbles", 0xb4d7f3, 2, false},
    {"misty-peaks", "Misty Peaks", 0x757d90, 3, false},
    {"desert-dusk", "Desert Dusk", 0x745062, 3, false},
    {"coastline", "Coastline", 0x56848e, 3, false},
    {"alpine-lake", "Alpine Lake", 0x787770, 3, false},
    {"green-hills", "Green Hills", 0x848876, 3, false},
    {"northern-lights", "Northern Lights", 0x3c5067, 3, true},
    {"night-city", "Night City", 0x547395, 3, true},
    {"blossom", "Blossom", 0xcfd1e3, 3, false},
    {"window-light", "Window Light", 0xb69778, 4, false},
    {"sage", "Sage", 0x9ba090, 4, false},
    {"linen", "Linen", 0xbba589, 4, false},
    {"concrete", "Concrete", 0x9b9a99, 4, false},
    {"arches", "Arches", 0xc6a799, 4, false},
    {"blue-hour", "Blue Hour", 0x8d79ad, 4, false},
    {"terrazzo", "Terrazzo", 0xd6cabf, 4, false},
    {"shadow-play", "Shadow Play", 0xd9c5a6, 4, false},
    {"velvet-night", "Velvet Night", 0x060b27, 5, true},
    {"obsidian", "Obsidian", 0x110f0d, 5, true},
    {"nebula-deep", "Deep Space", 0x38435b, 5, true},
    {"moonlit-sea", "Moonlit Sea", 0x152539, 5, true},
    {"smoke", "Smoke", 0x1a1724, 5, true},
    {"dark-forest", "Dark Forest", 0x26333e, 5, true},
    {"ember-rock", "Ember Rock", 0x0d0a09, 5, true},
    {"neon-grid", "Neon Horizon", 0x1a1649, 5, true},
}};

// The size the generator draws the full pictures and thumbnails at.
inline constexpr std::uint32_t kWallpaperWidth = 1920;
inline constexpr std::uint32_t kWallpaperHeight = 1080;
inline constexpr std::uint32_t kThumbnailWidth = 320;
inline constexpr std::uint32_t kThumbnailHeight = 180;

}  // namespace palvoro::library
