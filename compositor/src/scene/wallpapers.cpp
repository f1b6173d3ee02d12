#include "compositor/src/scene/wallpapers.h"

#include <gio/gio.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "compositor/src/pictures/codecs.h"
#include "compositor/src/pictures/images.h"
#include "platform/src/host/bus.h"
#include "base/src/log_print.h"

namespace palvoro {

namespace library::data {
// Defined by the source file the wallpaper generator writes.
std::span<const std::uint8_t> picture(std::size_t i);
std::span<const std::uint8_t> thumbnail(std::size_t i);
}  // namespace library::data

namespace images {

Result<RgbaPicture> decode_bytes(std::span<const std::uint8_t> bytes) {
  const codecs::Format f = codecs::guess_format(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  if (f == codecs::Format::Unknown) return fail("unsupported picture format", ErrorKind::Unsupported);
  PV_TRY_ASSIGN(codecs::Header h, codecs::read_header(f, bytes));
  codecs::Limits limits;
  limits.max_alloc = 512ull << 20;
  PV_TRY_ASSIGN(RgbaPicture pic, codecs::decode(f, bytes, limits));
  return picture::oriented(std::move(pic), h.orientation);
}

}  // namespace images

namespace library {

namespace {

// The last three decoded wallpapers, most recent first. Only lookups and
// insertions happen under the lock, and nothing in them can throw past it,
// so a failed decode never leaves the cache unusable.
struct WallpaperCache {
  std::mutex mutex;
  std::list<std::pair<std::string, std::shared_ptr<const RgbaPicture>>> pictures;
};

WallpaperCache& cache() {
  static WallpaperCache c;
  return c;
}

constexpr std::size_t kCachedWallpapers = 3;

}  // namespace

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
  // The warm family is also named by its title's word ("vovozez-dunes").
  constexpr std::string_view kTitleWord = "vovozez-";
  if (id.starts_with(kTitleWord)) {
    const std::string stored = "apricot-" + std::string(id.substr(kTitleWord.size()));
    for (const WallpaperEntry& e : entries()) {
      if (e.id == stored) return &e;
    }
  }
  return nullptr;
}

bool contains(std::string_view id) { return find(id) != nullptr; }

std::uint8_t group_of(std::string_view id) {
  if (const WallpaperEntry* e = find(id)) return e->group;
  return id == "stage" ? 0 : 1;
}

std::string_view group_name(std::uint8_t group) {
  constexpr std::string_view kNames[6] = {"Featured", "Blends", "Abstract", "Scenic", "Minimal", "Dark"};
  return kNames[std::min<std::size_t>(group, 5)];
}

Result<RgbaPicture> decode(const WallpaperEntry& entry) {
  WallpaperCache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    for (const auto& [id, pic] : c.pictures) {
      if (id == entry.id) return *pic;
    }
  }
  PV_TRY_ASSIGN(RgbaPicture decoded, images::decode_bytes(entry.picture));
  auto shared = std::make_shared<const RgbaPicture>(std::move(decoded));
  std::lock_guard lock(c.mutex);
  c.pictures.emplace_front(std::string(entry.id), shared);
  while (c.pictures.size() > kCachedWallpapers) c.pictures.pop_back();
  return *shared;
}

Result<RgbaPicture> decode_thumbnail(const WallpaperEntry& entry) {
  codecs::Limits limits;
  limits.max_alloc = 512ull << 20;
  return codecs::decode(codecs::Format::Jpeg, entry.thumbnail, limits);
}

}  // namespace library

namespace desktop_picture {

constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> existing_file(const fs::path& p) {
  std::error_code ec;
  if (p.empty() || !fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

// A local file named by a "file://" address or a plain path; other schemes
// name nothing this program reads.
std::optional<fs::path> local_path(const std::string& value) {
  if (value.empty()) return std::nullopt;
  if (value.front() == '/') return fs::path(value);
  if (value.rfind("file://", 0) != 0) return std::nullopt;
  gchar* file = g_filename_from_uri(value.c_str(), nullptr, nullptr);
  if (!file) return std::nullopt;
  fs::path out(file);
  g_free(file);
  return out;
}

fs::path config_home() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".config";
  return {};
}

// A small settings file, read whole (a bound keeps a strange one from
// costing much).
std::optional<std::string> read_small(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > (4u << 20)) return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[8192];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

std::optional<fs::path> gnome_picture() {
  // Read only when the desktop's background schema is installed; without it
  // there is no desktop picture to follow.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE);
  if (!schema) return std::nullopt;
  const bool has_key = g_settings_schema_has_key(schema, "picture-uri");
  g_settings_schema_unref(schema);
  if (!has_key) return std::nullopt;
  // The settings' back end talks to the session bus; a bus that goes away
  // later must not end the program.
  (void)platform::bus::hold_session_bus();
  GSettings* settings = g_settings_new(kBackgroundSchema);
  gchar* uri = g_settings_get_string(settings, "picture-uri");
  g_object_unref(settings);
  std::optional<fs::path> found;
  if (uri && *uri && std::string_view(uri).rfind("file://", 0) == 0) found = local_path(uri);
  g_free(uri);
  return found ? existing_file(*found) : std::nullopt;
}

// A wallpaper package of KDE Plasma (a folder with contents/images/WxH.ext):
// its largest picture.
std::optional<fs::path> largest_in_package(const fs::path& folder) {
  std::error_code ec;
  std::optional<fs::path> best;
  std::uint64_t best_area = 0;
  for (fs::directory_iterator it(folder / "contents" / "images", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    unsigned w = 0, h = 0;
    if (std::sscanf(it->path().stem().c_str(), "%ux%u", &w, &h) != 2) continue;
    const std::uint64_t area = std::uint64_t{w} * h;
    if (!best || area > best_area) {
      best = it->path();
      best_area = area;
    }
  }
  return best;
}

// KDE Plasma keeps each desktop's picture in its applets file, as "Image="
// in the "[Wallpaper][org.kde.image][General]" group of a containment.
std::optional<fs::path> plasma_picture() {
  const auto text = read_small(config_home() / "plasma-org.kde.plasma.desktop-appletsrc");
  if (!text) return std::nullopt;
  std::size_t at = 0;
  bool in_image_group = false;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.front() == '[') {
      in_image_group = std::string_view(line).ends_with("[Wallpaper][org.kde.image][General]");
      continue;
    }
    if (!in_image_group || line.rfind("Image=", 0) != 0) continue;
    const auto named = local_path(line.substr(6));
    if (!named) continue;
    std::error_code ec;
    if (fs::is_directory(*named, ec)) {
      if (auto pic = largest_in_package(*named)) return pic;
      continue;
    }
    if (auto pic = existing_file(*named)) return pic;
  }
  return std::nullopt;
}

// Xfce keeps it in its desktop channel's settings, as the "last-image"
// property of each monitor and workspace.
std::optional<fs::path> xfce_picture() {
  const auto text = read_small(config_home() / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-desktop.xml");
  if (!text) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(text->data(), text->size())) return std::nullopt;
  for (const pugi::xpath_node& n : doc.select_nodes("//property[@name='last-image']")) {
    if (auto named = local_path(n.node().attribute("value").as_string()))
      if (auto pic = existing_file(*named)) return pic;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> path() {
  // The desktop the session names is the one asked (another desktop's
  // settings, such as GNOME's defaults installed beside KDE Plasma, name a
  // picture this desktop does not show). A session that names none of them
  // is asked in turn for what a person set: Plasma's and Xfce's files, then
  // GNOME's settings.
  std::string desktop;
  if (const char* d = std::getenv("XDG_CURRENT_DESKTOP")) desktop = d;
  for (char& c : desktop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (desktop.find("kde") != std::string::npos) return plasma_picture();
  if (desktop.find("xfce") != std::string::npos) return xfce_picture();
  if (desktop.find("gnome") != std::string::npos) return gnome_picture();
  if (auto found = plasma_picture()) return found;
  if (auto found = xfce_picture()) return found;
  return gnome_picture();
}

Result<RgbaPicture> load() {
  auto p = path();
  if (!p) return fail("The desktop reports no desktop picture", ErrorKind::NotFound);
  auto pic = images::load_picture(*p);
  if (!pic) return fail(std::move(pic.error()).context("reading the desktop picture " + p->string()));
  return pic;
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

std::optional<RgbaPicture> picture(const Background& bg) {
  if (const auto* image = bg.as<Background::Image>()) {
    auto pic = images::load_picture(image->path);
    if (!pic) return std::nullopt;
    return std::move(*pic);
  }
  if (const auto* wallpaper = bg.as<Background::Wallpaper>()) {
    const library::WallpaperEntry* entry = library::find(wallpaper->name);
    if (!entry) return std::nullopt;  // a drawn preset
    auto pic = library::decode(*entry);
    if (!pic) {
      palvoro::log::print("compositor: background %s unavailable (%s)\n", wallpaper->name.c_str(),
                   pic.error().to_string().c_str());
      return std::nullopt;
    }
    return std::move(*pic);
  }
  if (bg.as<Background::System>()) {
    auto pic = desktop_picture::load();
    if (!pic) {
      palvoro::log::print("compositor: desktop picture unavailable (%s)\n", pic.error().to_string().c_str());
      return std::nullopt;
    }
    return std::move(*pic);
  }
  return std::nullopt;
}

std::optional<Color> main_colour(const RgbaPicture& pic) {
  if (pic.width == 0 || pic.height == 0 || pic.pixels.size() < pic.byte_size()) return std::nullopt;
  constexpr std::uint32_t kSide = 64;
  const std::uint32_t across = std::min(pic.width, kSide), down = std::min(pic.height, kSide);
  double r = 0, g = 0, b = 0, weight = 0;
  for (std::uint32_t j = 0; j < down; ++j) {
    // The middle of each cell of an across x down grid.
    const std::size_t y = (std::size_t(j) * 2 + 1) * pic.height / (std::size_t(down) * 2);
    for (std::uint32_t i = 0; i < across; ++i) {
      const std::size_t x = (std::size_t(i) * 2 + 1) * pic.width / (std::size_t(across) * 2);
      const std::uint8_t* px = &pic.pixels[(y * pic.width + x) * 4];
      const double a = px[3];
      r += a * px[0];
      g += a * px[1];
      b += a * px[2];
      weight += a;
    }
  }
  if (weight <= 0) return std::nullopt;
  const auto byte = [&](double sum) { return int(std::lround(sum / weight)); };
  return Color::bytes(byte(r), byte(g), byte(b));
}

}  // namespace background
}  // namespace palvoro
