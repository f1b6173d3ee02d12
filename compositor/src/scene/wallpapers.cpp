#include "compositor/src/scene/wallpapers.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace palvoro {

namespace library::data {
// Defined by the source file the wallpaper generator writes.
std::span<const std::uint8_t> picture(std::size_t i);
std::span<const std::uint8_t> thumbnail(std::size_t i);
}  // namespace library::data

namespace library {

std::span<const WallpaperEntry> entries() {
  static const std::array<WallpaperEntry, kWallpaperRows.size()> kEntries = [] {
    std::array<WallpaperEntry, kWallpaperRows.size()> out{};
    for (std::size_t i = 0; i < kWallpaperRows.size(); ++i) {
      const WallpaperRow& r = kWallpaperRows[i];
      out[i] = {r.id, r.title, data::picture(i), data::thumbnail(i), r.colour, r.group, r.dark};
    }
    return out;
  }();
  return kEntries;
}

const WallpaperEntry* find(std::string_view id) {
  for (const WallpaperEntry& e : entries()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

bool contains(std::string_view id) { return find(id) != nullptr; }

std::uint8_t group_of(std::string_view id) {
  if (const WallpaperEntry* e = find(id)) return e->group;
  return id == "stage" ? 0 : 1;
}

}  // namespace library

namespace desktop_picture {

std::optional<std::filesystem::path> path() {
  const char* appdata = std::getenv("APPDATA");
  if (!appdata || !*appdata) return std::nullopt;
  std::filesystem::path p = std::filesystem::path(appdata) / "Microsoft" / "Windows" / "Themes" / "TranscodedWallpaper";
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return std::nullopt;
  return p;
}

}  // namespace desktop_picture

namespace background {
namespace {

double colour_lightness(const Color& c) {
  auto linear = [](double v) {
    if (std::isnan(v)) v = 0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double y = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  return std::pow(std::max(y, 0.0), 1 / 2.2);
}

constexpr double kPictureLightness = 0.2;

}  // namespace

double lightness(const Background& bg) {
  if (const auto* s = bg.as<Background::Solid>()) return colour_lightness(s->color);
  if (const auto* g = bg.as<Background::LinearGradient>()) {
    return (colour_lightness(g->from) + colour_lightness(g->to)) / 2;
  }
  if (const auto* g = bg.as<Background::Gradient>()) {
    if (g->stops.empty()) return kPictureLightness;
    double sum = 0;
    for (const GradientStop& stop : g->stops) sum += colour_lightness(stop.color);
    return sum / static_cast<double>(g->stops.size());
  }
  return kPictureLightness;
}

}  // namespace background
}  // namespace palvoro
