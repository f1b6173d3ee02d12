#include "compositor/src/gpu/palettes.h"

#include <algorithm>

#include "compositor/src/scene/wallpapers.h"

namespace palvoro::compositor {

namespace {

Color hex(std::uint32_t c) { return Color::bytes(int(c >> 16 & 0xff), int(c >> 8 & 0xff), int(c & 0xff)); }

}  // namespace

namespace wallpaper {

const std::vector<WallpaperPreset>& presets() {
  static const std::vector<WallpaperPreset> all = {
    {"stage", "Stage", {{0.3f, 1.02f, 0.7f, 0xff8a5c}, {0.95f, 0.85f, 0.55f, 0xd44f6e}, {0.9f, 0.1f, 0.55f, 0x3a2366}, {0.05f, 0.25f, 0.5f, 0x5a2a55}, {0.55f, 0.45f, 0.35f, 0x3a2236}, {0.45f, 0.95f, 0.3f, 0xffb38a}}, 0x1c1218, 0.08f, 1.5f, 4.2f, 0.04f, 0.18f, WallpaperStyle::Mesh, true},
    {"dusk", "Dusk", {{0.15f, 0.2f, 0.55f, 0x3b2a8f}, {0.85f, 0.15f, 0.5f, 0x8a3fb8}, {0.7f, 0.85f, 0.6f, 0xf07a6a}, {0.2f, 0.9f, 0.45f, 0xd9548f}, {0.5f, 0.5f, 0.35f, 0x5a3cc2}}, 0x1b1340, 0.08f, 1.6f, 3.1f, 0.045f, 0.25f, WallpaperStyle::Mesh, true},
    {"aurora", "Aurora", {{0.0f, 0.42f, 0.1f, 0x37f2b0}, {1.3f, 0.55f, 0.08f, 0x2bd4e8}, {2.7f, 0.66f, 0.07f, 0x8f6bff}}, 0x040a14, 0.05f, 2.0f, 7.7f, 0.05f, 0.3f, WallpaperStyle::Aurora, true},
    {"lagoon", "Lagoon", {{0.1f, 0.15f, 0.55f, 0x5fd3c7}, {0.9f, 0.2f, 0.5f, 0x9fe6d5}, {0.8f, 0.9f, 0.55f, 0x3aa6c9}, {0.15f, 0.85f, 0.45f, 0xf3e8a8}, {0.5f, 0.45f, 0.3f, 0xc4f1e4}}, 0xd8f3ee, 0.1f, 1.4f, 11.0f, 0.035f, 0.08f, WallpaperStyle::Mesh, false},
    {"ember", "Ember", {{0.8f, 0.85f, 0.55f, 0xe2531f}, {0.95f, 0.4f, 0.4f, 0xb3261e}, {0.3f, 0.95f, 0.4f, 0xf2a03d}, {0.1f, 0.1f, 0.45f, 0x2a1414}, {0.55f, 0.6f, 0.3f, 0x7a1f12}}, 0x120b0a, 0.09f, 1.8f, 5.4f, 0.05f, 0.3f, WallpaperStyle::Mesh, true},
    {"sorbet", "Sorbet", {{0.1f, 0.1f, 0.55f, 0xffc4a8}, {0.9f, 0.2f, 0.55f, 0xf7a8c9}, {0.75f, 0.9f, 0.55f, 0xc9b6f2}, {0.2f, 0.8f, 0.45f, 0xffe0b2}, {0.5f, 0.5f, 0.3f, 0xfdd5dc}}, 0xfbe9e4, 0.1f, 1.3f, 2.2f, 0.03f, 0.05f, WallpaperStyle::Mesh, false},
    {"midnight", "Midnight", {{0.2f, 0.25f, 0.5f, 0x16245c}, {0.85f, 0.75f, 0.55f, 0x2b1d6b}, {0.65f, 0.2f, 0.35f, 0x1f3f8a}, {0.25f, 0.85f, 0.4f, 0x0f1638}}, 0x070b1a, 0.07f, 1.5f, 9.3f, 0.055f, 0.35f, WallpaperStyle::Mesh, true},
    {"meadow", "Meadow", {{0.15f, 0.2f, 0.5f, 0xb9d98f}, {0.85f, 0.15f, 0.45f, 0xe9efb5}, {0.8f, 0.85f, 0.55f, 0x7fb88a}, {0.2f, 0.85f, 0.45f, 0xd6e6a3}, {0.55f, 0.5f, 0.3f, 0xf6f3d2}}, 0xeef2dc, 0.1f, 1.5f, 14.5f, 0.035f, 0.06f, WallpaperStyle::Mesh, false},
    {"nebula", "Nebula", {{0.25f, 0.3f, 0.4f, 0x5b2bd1}, {0.75f, 0.65f, 0.45f, 0xd1338f}, {0.55f, 0.25f, 0.3f, 0x2a63e8}, {0.2f, 0.85f, 0.3f, 0x2a0f45}, {0.9f, 0.2f, 0.25f, 0x6e2a9e}}, 0x0a0716, 0.16f, 2.4f, 21.0f, 0.06f, 0.4f, WallpaperStyle::Mesh, true},
    {"citrus", "Citrus", {{0.1f, 0.15f, 0.55f, 0xffb347}, {0.9f, 0.1f, 0.5f, 0xffe27a}, {0.85f, 0.85f, 0.55f, 0xff7e5f}, {0.15f, 0.9f, 0.45f, 0xffc2a1}, {0.5f, 0.55f, 0.3f, 0xffcf6b}}, 0xffd88a, 0.09f, 1.5f, 4.8f, 0.035f, 0.06f, WallpaperStyle::Mesh, false},
    {"glacier", "Glacier", {{0.0f, 0.3f, 0.08f, 0xd6e6f5}, {1.4f, 0.45f, 0.07f, 0xb7d1ec}, {2.9f, 0.6f, 0.06f, 0x95b8de}, {4.1f, 0.76f, 0.05f, 0x7a9fcc}}, 0xeef4fb, 0.04f, 1.2f, 6.6f, 0.03f, 0.05f, WallpaperStyle::Silk, false},
    {"rosewood", "Rosewood", {{0.0f, 0.32f, 0.08f, 0x5c1f35}, {1.7f, 0.48f, 0.07f, 0x8c3350}, {3.1f, 0.63f, 0.06f, 0xb85a6e}, {4.4f, 0.79f, 0.05f, 0xd98a8a}}, 0x2a0f1a, 0.04f, 1.3f, 12.3f, 0.045f, 0.25f, WallpaperStyle::Silk, true},
    {"ocean", "Ocean", {{0.0f, 0.3f, 0.09f, 0x0b3a5c}, {1.2f, 0.46f, 0.08f, 0x0f5c85}, {2.6f, 0.61f, 0.07f, 0x1584a8}, {3.9f, 0.77f, 0.06f, 0x2fb3c4}}, 0x041829, 0.05f, 1.4f, 8.1f, 0.05f, 0.3f, WallpaperStyle::Silk, true},
    {"sandstone", "Sandstone", {{0.0f, 0.34f, 0.08f, 0xeccfae}, {1.5f, 0.5f, 0.07f, 0xdfae86}, {2.8f, 0.65f, 0.06f, 0xc98664}, {4.3f, 0.8f, 0.05f, 0xa9634c}}, 0xf6e7d3, 0.04f, 1.2f, 15.9f, 0.04f, 0.08f, WallpaperStyle::Silk, false},
    {"orchid", "Orchid", {{0.15f, 0.2f, 0.5f, 0x7a2fa8}, {0.85f, 0.25f, 0.45f, 0xc04fc4}, {0.75f, 0.85f, 0.55f, 0xf08ec8}, {0.2f, 0.85f, 0.4f, 0x5a2a9c}, {0.5f, 0.5f, 0.3f, 0xa046b8}}, 0x2b1240, 0.1f, 1.6f, 18.2f, 0.045f, 0.2f, WallpaperStyle::Mesh, true},
    {"graphite", "Graphite", {{0.2f, 0.15f, 0.55f, 0x2a2e35}, {0.85f, 0.85f, 0.55f, 0x0c0d10}, {0.8f, 0.2f, 0.4f, 0x23293a}, {0.25f, 0.8f, 0.4f, 0x1b1d22}}, 0x141619, 0.06f, 1.3f, 1.7f, 0.05f, 0.3f, WallpaperStyle::Mesh, true},
    {"paper", "Paper", {{0.15f, 0.15f, 0.55f, 0xfaf8f4}, {0.85f, 0.85f, 0.55f, 0xe4dfd6}, {0.85f, 0.2f, 0.4f, 0xf0ece4}, {0.2f, 0.85f, 0.4f, 0xe9e4db}}, 0xf2efe9, 0.05f, 1.2f, 10.4f, 0.04f, 0.05f, WallpaperStyle::Mesh, false},
    {"mojave", "Mojave", {{0.0f, 0.4f, 0.09f, 0x6b3a7a}, {1.6f, 0.55f, 0.08f, 0xc2577a}, {3.0f, 0.69f, 0.07f, 0xee8a5c}, {4.5f, 0.83f, 0.06f, 0xf7b267}}, 0x2b1b4a, 0.05f, 1.3f, 13.3f, 0.045f, 0.2f, WallpaperStyle::Silk, true},
    {"borealis", "Borealis", {{0.4f, 0.38f, 0.09f, 0xff6fb5}, {1.9f, 0.52f, 0.08f, 0x9a7bff}, {3.2f, 0.64f, 0.07f, 0x55e6ff}}, 0x07061a, 0.05f, 2.2f, 3.9f, 0.05f, 0.3f, WallpaperStyle::Aurora, true},
    {"mint", "Mint", {{0.1f, 0.2f, 0.55f, 0xb8ecd6}, {0.9f, 0.1f, 0.45f, 0xd9f5ff}, {0.8f, 0.85f, 0.55f, 0x9ed9e0}, {0.2f, 0.9f, 0.4f, 0xc8f0c4}}, 0xe3f7ef, 0.09f, 1.4f, 16.6f, 0.03f, 0.05f, WallpaperStyle::Mesh, false},
    {"cobalt", "Cobalt", {{0.15f, 0.2f, 0.55f, 0x1d4ed8}, {0.85f, 0.2f, 0.45f, 0x3b82f6}, {0.75f, 0.9f, 0.55f, 0x0e2a7a}, {0.2f, 0.85f, 0.4f, 0x4f46e5}, {0.55f, 0.45f, 0.3f, 0x2563eb}}, 0x0b1f5c, 0.09f, 1.6f, 19.4f, 0.045f, 0.2f, WallpaperStyle::Mesh, true},
  };
  return all;
}

const WallpaperPreset* preset(std::string_view id) {
  for (const auto& p : presets()) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const WallpaperPreset& preset_or_stage(std::string_view id) {
  const WallpaperPreset* p = preset(id);
  return p ? *p : presets().front();
}

bool is_picture(std::string_view name) { return library::contains(name); }

}  // namespace wallpaper

namespace palettes {

std::vector<NamedPalette> named() {
  auto pal = [](std::uint32_t g, std::uint32_t i, std::uint32_t a, std::uint32_t a2) {
    return Palette{hex(g), hex(i), hex(a), hex(a2)};
  };
  return {
      {"Palvoro", pal(0x1e1e1e, 0xf7f5f2, 0xff8a5c, 0xff8a5c)},
      {"Paper", pal(0xf7f5f2, 0x1e1e1e, 0xff8a5c, 0xff8a5c)},
      {"Stage", pal(0x121212, 0xffe0d0, 0xffe0d0, 0xffe0d0)},
      {"Mono", pal(0x1e1e1e, 0xf7f5f2, 0x6a655f, 0x6a655f)},
      {"Ocean", pal(0x1f4fd8, 0xffffff, 0x7fb2ff, 0x7fb2ff)},
      {"Mint", pal(0x0f8a6a, 0xffffff, 0x7ce3c3, 0x7ce3c3)},
      {"Grape", pal(0x6b3fd1, 0xffffff, 0xb79bff, 0xb79bff)},
  };
}

Palette for_background(const Background& background, std::optional<Color> picture_colour) {
  Color ground = hex(wallpaper::presets().front().base);
  if (picture_colour && (background.as<Background::Image>() || background.as<Background::System>())) {
    ground = *picture_colour;
  } else if (auto* s = background.as<Background::Solid>()) {
    ground = s->color;
  } else if (auto* g = background.as<Background::LinearGradient>()) {
    ground = g->from;
  } else if (auto* gs = background.as<Background::Gradient>()) {
    ground = gs->stops.empty() ? hex(0x1e1e1e) : gs->stops.front().color;
  } else if (auto* w = background.as<Background::Wallpaper>()) {
    // A picture of the library by its listed colour, else a drawn preset.
    const library::WallpaperEntry* entry = library::find(w->name);
    ground = hex(entry ? entry->colour : wallpaper::preset_or_stage(w->name).base);
  }
  ground.a = 1;
  bool light = 0.2126f * ground.r + 0.7152f * ground.g + 0.0722f * ground.b > 0.5f;
  Color toward = light ? Color::rgba(0, 0, 0) : Color::rgba(1, 1, 1);
  Color accent{ground.r + (toward.r - ground.r) * 0.45f, ground.g + (toward.g - ground.g) * 0.45f,
               ground.b + (toward.b - ground.b) * 0.45f, 1};
  return Palette{ground, hex(light ? 0x1e1e1e : 0xf7f5f2), accent, accent};
}

}  // namespace palettes

float background_grain(const Background& background, bool picture_held) {
  float stage = wallpaper::presets().front().grain;
  if (auto* w = background.as<Background::Wallpaper>()) {
    if (wallpaper::is_picture(w->name)) return picture_held ? 0 : stage;
    return wallpaper::preset_or_stage(w->name).grain;
  }
  if (background.as<Background::Image>() || background.as<Background::System>()) return picture_held ? 0 : stage;
  return 0;
}

}  // namespace palvoro::compositor
