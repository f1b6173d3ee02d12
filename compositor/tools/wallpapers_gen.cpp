// Draws the built-in wallpapers at build time: one procedural picture per
// table row, tinted to the row's colour and shifted so that its average is
// that colour, saved as a WebP picture and a JPEG thumbnail, plus a source
// file that carries both in the program's data.
//
//   palvoro_wallpapers <output folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>

#include "compositor/src/scene/wallpaper_table.h"

namespace {

using palvoro::library::WallpaperRow;
namespace fs = std::filesystem;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

// Takes 0xRRGGBB and ignores the bits above the low 24: 0x3366CC becomes 0.2, 0.4, 0.8.
Rgb from_hex(std::uint32_t c) {
  return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0};
}

// Also called with a greater than b, which turns the ramp round: smoothstep(0.15, 0.0, d) is 1 at
// d = 0 and 0 from 0.15 on. Equal edges would divide by zero.
double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// Maps a grid point to a fixed value from 0 to 1, both ends included. The casts make negative
// coordinates wrap around as unsigned numbers, so the products are well defined.
double lattice(int x, int y, std::uint32_t seed) {
  return hash32(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed) /
         4294967295.0;
}

double value_noise(double x, double y, std::uint32_t seed) {
  // floor, unlike a plain cast, rounds negative coordinates down, so fx and fy stay within 0 to 1.
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  const double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  const double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
  const double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
  return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

// Adds octaves of halving strength and divides by their total, 0.96875 for five, so the result
// stays within 0 to 1. octaves must be at least 1, or norm is 0. The factor 2.03 keeps the finer
// grids from lining up with the coarser ones.
double fbm(double x, double y, std::uint32_t seed, int octaves = 5) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
    norm += amp;
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

// FNV-1a over the id. The id alone picks the random pattern, so renaming a row redraws its
// picture.
std::uint32_t seed_of(std::string_view id) {
  std::uint32_t h = 2166136261u;
  for (char c : id) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h;
}

// A shade around 1 and a highlight weight for one point (x 0..16/9, y 0..1).
struct Sample {
  double shade = 1;
  double light = 0;  // toward a lighter, warmer tint
};

Sample abstract_flow(double x, double y, std::uint32_t s, bool bubbles, bool facets) {
  const double w = fbm(x * 1.4, y * 1.4, s, 4);
  double band = std::sin(5.0 * (x * 0.8 + y * 0.6) + 4.0 * w + (s % 7));
  double shade = 0.82 + 0.18 * band + 0.25 * (fbm(x * 3, y * 3, s + 9, 3) - 0.5);
  double light = smoothstep(0.55, 1.0, band) * 0.45;
  if (bubbles) {
    for (int i = 0; i < 14; ++i) {
      const double cx = lattice(i, 1, s) * 1.78, cy = lattice(i, 2, s), r = 0.04 + 0.12 * lattice(i, 3, s);
      const double d = std::hypot(x - cx, y - cy);
      // The first ramp is 1 inside 0.85 r and fades to 0 at r; the second factor rises from 0.4 in
      // the middle toward 1 at the rim, which gives the look of a soap bubble.
      light += 0.6 * smoothstep(r, r * 0.85, d) * (0.4 + 0.6 * smoothstep(r * 0.3, r, d));
    }
  }
  if (facets) {
    // Two slanted stair functions add up to one cell number, and points that share it share one
    // shade. Both shade and light are replaced, so the flow bands do not show through.
    const double k = std::floor((x * 3.1 - y * 1.7) * 2.0) + std::floor((x * 1.3 + y * 2.9) * 1.5);
    shade = 0.7 + 0.6 * lattice(static_cast<int>(k), 7, s);
    light = 0.3 * smoothstep(0.8, 1.0, lattice(static_cast<int>(k), 8, s));
  }
  return {shade, light};
}

Sample landscape(double x, double y, std::uint32_t s, bool city, bool aurora) {
  // Sky lighter toward the horizon, then three ridges, darker as they come near.
  double shade = 1.15 - 0.25 * y;
  double light = smoothstep(0.1, 0.55, y) * 0.35;
  if (aurora) light += 0.6 * smoothstep(0.15, 0.0, std::abs(y - 0.3 - 0.12 * std::sin(x * 3 + fbm(x, 0, s, 3) * 4)));
  // y grows downward. Each nearer ridge starts lower (0.45, 0.59, 0.73 before the noise lifts it)
  // and overwrites what lies behind, so k must run from far to near. The ridges also cover the
  // aurora, which was added first.
  for (int k = 0; k < 3; ++k) {
    const double base = 0.45 + 0.14 * k;
    const double ridge = base - 0.16 * fbm(x * (1.5 + k), k * 3.0, s + static_cast<std::uint32_t>(k), 5) +
                         (city ? 0.05 * std::floor(lattice(static_cast<int>(x * 40), k, s) * 4) / 4 : 0);
    if (y > ridge) {
      shade = 0.95 - 0.18 * (k + 1) + 0.08 * fbm(x * 8, y * 8, s + 40 + static_cast<std::uint32_t>(k), 3);
      light = 0.1 * (2 - k) * (1 - smoothstep(ridge, ridge + 0.3, y));
      if (city && k == 2) {
        const int wx = static_cast<int>(x * 160), wy = static_cast<int>(y * 90);
        // Cells of 1/160 by 1/90 with both indices even count as windows, and about a fifth of
        // those are lit; the cells between them stay wall.
        if (lattice(wx, wy, s) > 0.8 && (wx % 2 == 0) && (wy % 2 == 0)) light = 1.0;
      }
    }
  }
  return {shade, light};
}

Sample interior(double x, double y, std::uint32_t s, bool speckles, bool arches) {
  // Soft shafts of window light falling across a wall, with a little texture.
  const double u = x + 0.45 * y;
  const double shafts = smoothstep(0.02, 0.0, std::abs(std::fmod(u * 2.2 + 10, 1.0) - 0.5) - 0.18);
  double shade = 0.9 + 0.08 * (fbm(x * 12, y * 12, s, 4) - 0.5);
  double light = 0.5 * shafts * smoothstep(1.0, 0.2, y);
  if (arches) {
    const double cx = std::fmod(x * 2.5, 1.0) - 0.5;
    const double inside = (y > 0.35 && std::abs(cx) < 0.3) || std::hypot(cx, y - 0.35) < 0.3;
    shade = inside ? 0.7 : 1.05;
  }
  if (speckles) {
    const double n = value_noise(x * 90, y * 90, s);
    if (n > 0.78) shade = 0.6 + 0.8 * lattice(static_cast<int>(x * 90), static_cast<int>(y * 90), s + 3);
  }
  return {shade, light};
}

Sample dark(double x, double y, std::uint32_t s, bool grid, bool stars) {
  const double glow = std::exp(-8 * ((x - 1.1) * (x - 1.1) + (y - 0.35) * (y - 0.35)));
  double shade = 0.75 + 0.5 * fbm(x * 2, y * 2, s, 4) + 0.3 * glow;
  double light = 0.5 * glow;
  if (grid && y > 0.55) {
    const double depth = (y - 0.5) * 2;
    // The test on y keeps depth above 0.1, so the divisions stay bounded. At x = 0 the scaled
    // offset goes down to about -26.7, and adding 100 keeps the operand of fmod positive.
    const double gx = std::abs(std::fmod((x - 0.89) / depth * 3 + 100, 1.0) - 0.5);
    const double gy = std::abs(std::fmod(1 / depth * 2, 1.0) - 0.5);
    light += smoothstep(0.03, 0.0, std::min(gx, gy) - 0.46 + 0.46) * 0.8;
  }
  if (stars && lattice(static_cast<int>(x * 600), static_cast<int>(y * 340), s) > 0.997) light = 1.0;
  return {shade, light};
}

// The special details hang on exact ids: a renamed row still draws its group's basic picture, but
// without the detail and with no error. Groups other than 3, 4 and 5 get abstract_flow.
Sample sample_for(const WallpaperRow& row, double x, double y, std::uint32_t s) {
  switch (row.group) {
    case 3: return landscape(x, y, s, row.id == "night-city", row.id == "northern-lights");
    case 4: return interior(x, y, s, row.id == "terrazzo", row.id == "arches");
    case 5: return dark(x, y, s, row.id == "neon-grid", row.id == "nebula-deep" || row.id == "velvet-night");
    default: return abstract_flow(x, y, s, row.id == "bubbles", row.id == "prism");
  }
}

// Draws one wallpaper as 8-bit RGB whose average is the row's colour.
std::vector<std::uint8_t> draw(const WallpaperRow& row, std::uint32_t width, std::uint32_t height) {
  const Rgb base = from_hex(row.colour);
  const Rgb highlight = mix(base, Rgb{1.0, 0.93, 0.85}, row.dark ? 0.35 : 0.5);
  const std::uint32_t s = seed_of(row.id);
  std::vector<double> px(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t j = 0; j < height; ++j) {
    for (std::uint32_t i = 0; i < width; ++i) {
      // The same picture at every size: coordinates in picture heights.
      const double x = (i + 0.5) / height, y = (j + 0.5) / height;
      const Sample sm = sample_for(row, x, y, s);
      // light sums several features and can pass 1; without the clamp, mix would overshoot the
      // highlight colour.
      const Rgb c = mix(base * sm.shade, highlight, std::clamp(sm.light, 0.0, 1.0));
      const std::size_t at = (static_cast<std::size_t>(j) * width + i) * 3;
      px[at] = c.r * 255;
      px[at + 1] = c.g * 255;
      px[at + 2] = c.b * 255;
    }
  }
  // Shift toward the row's average colour; clamping makes a few rounds needed.
  const std::array<double, 3> target{base.r * 255, base.g * 255, base.b * 255};
  std::vector<std::uint8_t> out(px.size());
  // px keeps unclamped doubles while out holds their rounded, clipped bytes, and the average is
  // measured on out. If a channel averages 190 against a target of 200, each value gains 10; one
  // at 250 then clips to 255, so the mean can fall short and another round follows.
  for (int round = 0; round < 6; ++round) {
    std::array<double, 3> sum{0, 0, 0};
    for (std::size_t k = 0; k < px.size(); ++k) {
      out[k] = static_cast<std::uint8_t>(std::lround(std::clamp(px[k], 0.0, 255.0)));
      sum[k % 3] += out[k];
    }
    const double n = static_cast<double>(width) * height;
    bool close = true;
    for (int c = 0; c < 3; ++c) {
      const double shift = target[c] - sum[c] / n;
      // A mean within 0.2 of a level in all three channels ends the loop. out was filled before
      // this round's shift, so the bytes returned then are the ones just measured.
      if (std::abs(shift) > 0.2) close = false;
      for (std::size_t k = static_cast<std::size_t>(c); k < px.size(); k += 3) px[k] += shift;
    }
    if (close) break;
  }
  return out;
}

bool write_file(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

bool write_webp(const fs::path& path, const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h) {
  std::uint8_t* bytes = nullptr;
  const std::size_t size =
      WebPEncodeRGB(rgb.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 3), 82.0f, &bytes);
  if (size == 0 || !bytes) return false;
  const bool ok = write_file(path, bytes, size);
  // libwebp allocated the buffer, so its own WebPFree has to release it, once the file is written.
  WebPFree(bytes);
  return ok;
}

bool write_jpeg(const fs::path& path, const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and input_components, so both are set first. The quality
  // call follows because it replaces the default quantisation tables.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * w * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_finish_compress flushes the last bytes and settles mem and mem_size, so they are read
  // only after it. The library allocates this buffer with malloc, which is why std::free releases
  // it.
  const bool ok = write_file(path, mem, mem_size);
  std::free(mem);
  return ok;
}

std::uint64_t fnv(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::uint64_t h = 1469598103934665603ull;
  char c;
  while (f.get(c)) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: palvoro_wallpapers <output folder>\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string source =
      "// Generated by palvoro_wallpapers: the built-in wallpapers' bytes.\n"
      "#include <cstdint>\n#include <span>\n\n";
  std::string table;
  for (std::size_t i = 0; i < palvoro::library::kWallpaperRows.size(); ++i) {
    const WallpaperRow& row = palvoro::library::kWallpaperRows[i];
    using namespace palvoro::library;
    const fs::path full = dir / (std::string(row.id) + ".webp");
    const fs::path thumb = dir / (std::string(row.id) + ".jpg");
    // Each size is drawn afresh instead of scaling one picture down. The first failure ends the
    // program before the source file is written.
    if (!write_webp(full, draw(row, kWallpaperWidth, kWallpaperHeight), kWallpaperWidth, kWallpaperHeight) ||
        !write_jpeg(thumb, draw(row, kThumbnailWidth, kThumbnailHeight), kThumbnailWidth, kThumbnailHeight)) {
      std::fprintf(stderr, "palvoro_wallpapers: could not write %s\n", std::string(row.id).c_str());
      return 1;
    }
    const std::string n = std::to_string(i);
    // The content hash keeps a compiler cache from reusing an object built
    // from older pictures.
    char hashes[80];
    std::snprintf(hashes, sizeof hashes, "%016llx %016llx", static_cast<unsigned long long>(fnv(full)),
                  static_cast<unsigned long long>(fnv(thumb)));
    source += "// " + std::string(row.id) + " " + hashes + "\n";
    // The emitted assembly pulls in the picture files by path when the generated source is
    // assembled, so they must still be there then. Each _end label directly follows the bytes,
    // before the padding, so it marks their exact size.
    source += "__asm__(\".section .rodata\\n.balign 16\\npv_wallpaper_" + n + ":\\n.incbin \\\"" + full.string() +
              "\\\"\\npv_wallpaper_" + n + "_end:\\n.balign 16\\npv_thumbnail_" + n + ":\\n.incbin \\\"" +
              thumb.string() + "\\\"\\npv_thumbnail_" + n + "_end:\\n.previous\");\n";
    // C linkage keeps the names unmangled, so they match the assembler labels.
    source += "extern \"C\" const std::uint8_t pv_wallpaper_" + n + "[], pv_wallpaper_" + n + "_end[], pv_thumbnail_" +
              n + "[], pv_thumbnail_" + n + "_end[];\n";
    // The two labels become the begin and end of a span. Entries follow the row order, so
    // picture(i) and thumbnail(i) belong to kWallpaperRows[i].
    table += "    {{pv_wallpaper_" + n + ", pv_wallpaper_" + n + "_end}, {pv_thumbnail_" + n + ", pv_thumbnail_" + n +
             "_end}},\n";
  }
  source +=
      "\nnamespace palvoro::library::data {\n"
      "struct Bytes { std::span<const std::uint8_t> picture, thumbnail; };\n"
      "const Bytes kBytes[] = {\n" +
      table +
      "};\n"
      "std::span<const std::uint8_t> picture(std::size_t i) { return kBytes[i].picture; }\n"
      "std::span<const std::uint8_t> thumbnail(std::size_t i) { return kBytes[i].thumbnail; }\n"
      "}  // namespace palvoro::library::data\n";
  const fs::path out = dir / "wallpapers_data.cpp";
  if (!write_file(out, reinterpret_cast<const std::uint8_t*>(source.data()), source.size())) return 1;
  return 0;
}
