#include "compositor/src/scene/cursor_shape_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <png.h>

namespace palvoro::cursor_shapes {

std::optional<CursorFeatures> features(const Picture& picture, const CursorRecord& record) {
  const std::size_t w = picture.width, h = picture.height;
  if (w == 0 || h == 0 || picture.pixels.size() < w * h * 4) return std::nullopt;
  const double s = std::max(static_cast<double>(w) / std::max(record.width, 1e-6), 1e-6);
  std::size_t count = 0, min_x = w, min_y = h, max_x = 0, max_y = 0;
  double bright = 0, colour = 0;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &picture.pixels[(y * w + x) * 4];
      if (p[3] < 128) continue;
      ++count;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      bright += 0.2126 * r + 0.7152 * g + 0.0722 * b;
      colour += std::max({r, g, b}) - std::min({r, g, b});
    }
  }
  if (count < 16) return std::nullopt;
  const double box_w = static_cast<double>(max_x - min_x + 1), box_h = static_cast<double>(max_y - min_y + 1);
  const double cx = (static_cast<double>(min_x) + static_cast<double>(max_x)) / 2;
  const double cy = (static_cast<double>(min_y) + static_cast<double>(max_y)) / 2;
  double sxy = 0, sq = 0;
  for (std::size_t y = min_y; y <= max_y; ++y) {
    for (std::size_t x = min_x; x <= max_x; ++x) {
      if (picture.pixels[(y * w + x) * 4 + 3] < 128) continue;
      const double dx = (static_cast<double>(x) - cx) / box_w, dy = (static_cast<double>(y) - cy) / box_h;
      sxy += dx * dy;
      sq += dx * dx + dy * dy;
    }
  }
  CursorFeatures f;
  f.hx = (record.hotspot_x * s - static_cast<double>(min_x)) / box_w;
  f.hy = (record.hotspot_y * s - static_cast<double>(min_y)) / box_h;
  f.aspect = box_w / box_h;
  f.fill = static_cast<double>(count) / (box_w * box_h);
  f.brightness = bright / static_cast<double>(count);
  f.colourfulness = colour / static_cast<double>(count);
  f.diagonal = sxy / std::max(sq, 1e-9);
  f.size = box_w / s;
  return f;
}

CursorShapeClass classify(const Picture& picture, const CursorRecord& record) {
  const auto f = features(picture, record);
  if (!f) return CursorShapeClass::Unknown;
  const bool centred = std::fabs(f->hx - 0.5) < 0.18 && std::fabs(f->hy - 0.5) < 0.18;
  if (f->colourfulness > 0.25 && centred) return CursorShapeClass::Colourful;
  if (f->hx < 0.2 && f->aspect < 0.95 && f->hy < 0.2 && f->brightness < 0.6) return CursorShapeClass::Arrow;
  if (f->hy < 0.2) {
    return f->hx >= 0.15 && f->hx < 0.55 && f->brightness > 0.55 ? CursorShapeClass::Hand : CursorShapeClass::Unknown;
  }
  if (!centred) return CursorShapeClass::Unknown;
  if (f->aspect < 0.5 && f->size < 11) return CursorShapeClass::Beam;
  if (f->brightness > 0.55 && f->aspect >= 0.7 && f->aspect < 1.4 && f->fill > 0.6) {
    return f->aspect < 0.9 ? CursorShapeClass::FilledTall : CursorShapeClass::FilledSquare;
  }
  if (f->diagonal > 0.25) return CursorShapeClass::DiagonalDown;
  if (f->diagonal < -0.25) return CursorShapeClass::DiagonalUp;
  if (f->aspect > 1.6) return CursorShapeClass::Wide;
  if (f->aspect < 0.62) return CursorShapeClass::Tall;
  if (f->fill < 0.3 && f->aspect >= 0.8 && f->aspect < 1.25) return CursorShapeClass::Cross;
  return CursorShapeClass::Unknown;
}

CursorShapeClass classify_file(const std::filesystem::path& path, const CursorRecord& record) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return CursorShapeClass::Unknown;
  // Cursor pictures are small; anything huge is not one.
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    return CursorShapeClass::Unknown;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return CursorShapeClass::Unknown;
  }
  return classify(Picture{image.width, image.height, pixels}, record);
}

}  // namespace palvoro::cursor_shapes
