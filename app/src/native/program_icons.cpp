#include "app/src/native/program_icons.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "app/src/native/os.h"
#include "base/src/fsutil.h"
#include "compositor/src/pictures/codecs.h"
#include "platform/src/host/desktop.h"

namespace palvoro::program_icon {

namespace fs = std::filesystem;

Pixels scale_square(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    std::uint16_t size) {
  Pixels out(std::size_t(size) * size * 4, 0);
  if (width == 0 || height == 0 || size == 0 || rgba.size() < std::size_t(width) * height * 4) return out;
  for (std::uint32_t y = 0; y < size; ++y) {
    const std::uint32_t y0 = y * height / size, y1 = std::max(y0 + 1, (y + 1) * height / size);
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint32_t x0 = x * width / size, x1 = std::max(x0 + 1, (x + 1) * width / size);
      double r = 0, g = 0, b = 0, a = 0;
      std::uint32_t n = 0;
      for (std::uint32_t sy = y0; sy < y1 && sy < height; ++sy)
        for (std::uint32_t sx = x0; sx < x1 && sx < width; ++sx) {
          const std::uint8_t* p = &rgba[(std::size_t(sy) * width + sx) * 4];
          const double w = p[3];
          r += p[0] * w;
          g += p[1] * w;
          b += p[2] * w;
          a += w;
          ++n;
        }
      std::uint8_t* o = &out[(std::size_t(y) * size + x) * 4];
      if (a > 0) {
        o[0] = std::uint8_t(std::lround(std::min(255.0, r / a)));
        o[1] = std::uint8_t(std::lround(std::min(255.0, g / a)));
        o[2] = std::uint8_t(std::lround(std::min(255.0, b / a)));
      }
      o[3] = n ? std::uint8_t(std::lround(a / n)) : 0;
    }
  }
  return out;
}

std::optional<fs::path> find_icon_file(const std::string& icon, std::uint16_t size, const std::vector<fs::path>& dirs) {
  std::error_code ec;
  if (icon.empty()) return std::nullopt;
  if (icon.front() == '/') return fs::is_regular_file(icon, ec) ? std::optional<fs::path>(icon) : std::nullopt;
  // A theme name is one plain file name.
  if (icon.find('/') != std::string::npos || icon == "." || icon == "..") return std::nullopt;
  const std::string file = icon + ".png";
  std::optional<std::pair<unsigned, fs::path>> best_above, best_below;
  static const std::regex kSize(R"((\d+)x\1)");
  for (const auto& dir : dirs) {
    fs::directory_iterator it(dir / "icons" / "hicolor", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::smatch m;
      const std::string name = it->path().filename().string();
      if (!std::regex_match(name, m, kSize)) continue;
      const fs::path candidate = it->path() / "apps" / file;
      std::error_code fe;
      if (!fs::is_regular_file(candidate, fe)) continue;
      const unsigned n = unsigned(std::stoul(m[1].str()));
      if (n >= size) {
        if (!best_above || n < best_above->first) best_above = {n, candidate};
      } else if (!best_below || n > best_below->first) {
        best_below = {n, candidate};
      }
    }
    ec.clear();
  }
  if (best_above) return best_above->second;
  if (best_below) return best_below->second;
  for (const auto& dir : dirs) {
    const fs::path candidate = dir / "pixmaps" / file;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<Pixels> read_executable_icon_in(const fs::path& executable, std::uint16_t size,
                                              const std::vector<fs::path>& dirs) {
  if (size == 0) return std::nullopt;
  const auto file = find_icon_file(os::app_icon_name_in(executable.string(), dirs), size, dirs);
  if (!file) return std::nullopt;
  fsutil::ReadOptions options;
  options.max_bytes = 16 << 20;
  auto bytes = fsutil::read_file(*file, options);
  if (!bytes) return std::nullopt;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  codecs::Limits limits;
  limits.max_width = 4096;
  limits.max_height = 4096;
  auto picture = codecs::decode(codecs::Format::Png, data, limits);
  if (!picture) return std::nullopt;
  return scale_square(picture->pixels, picture->width, picture->height, size);
}

std::optional<Pixels> read_executable_icon(const fs::path& executable, std::uint16_t size) {
  return read_executable_icon_in(executable, size, os::data_dirs());
}

std::optional<Pixels> window_icon(std::uint32_t window, std::uint32_t pid, std::uint16_t size) {
  if (size == 0) return std::nullopt;
  // The largest of the window's pictures, scaled down: a smaller one scaled
  // up would blur.
  constexpr std::uint32_t kLargestRead = 1024;
  if (auto own = platform::desktop::window_icon(window, std::max<std::uint32_t>(size, kLargestRead));
      own && own->width > 0 && own->height > 0)
    return scale_square(own->rgba, own->width, own->height, size);
  if (auto exe = os::process_image_name(pid)) return read_executable_icon(*exe, size);
  return std::nullopt;
}

}  // namespace palvoro::program_icon
