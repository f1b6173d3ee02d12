#include "media/src/picture.h"

#include <algorithm>
#include <string_view>

namespace palvoro {

bool Picture::is_420() const {
  const std::string_view f(format.data(), 4);
  return f == "420v" || f == "420f" || f == "x420" || f == "xf20";
}

bool Picture::wide() const { return format[0] == 'x'; }

bool Picture::full_range() const {
  const std::string_view f(format.data(), 4);
  return f == "420f" || f == "xf20";
}

std::size_t Picture::stride() const { return std::size_t{width} * (is_420() ? (wide() ? 2 : 1) : 4); }

std::span<const std::uint8_t> Picture::plane(int i) const {
  if (!data) return {};
  const std::size_t first = stride() * height;
  if (i == 0) return std::span(*data).first(std::min(first, data->size()));
  if (i == 1 && is_420() && data->size() > first) {
    return std::span(*data).subspan(first, std::min(stride() * (height / 2), data->size() - first));
  }
  return {};
}

Picture yuv420_picture(std::vector<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height, bool wide,
                       YuvMatrix matrix, double time) {
  return yuv420_picture(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), width, height, wide,
                        matrix, time);
}

Picture yuv420_picture(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint32_t width,
                       std::uint32_t height, bool wide, YuvMatrix matrix, double time) {
  Picture p;
  p.data = std::move(bytes);
  p.width = width;
  p.height = height;
  p.kr = matrix.kr;
  p.kb = matrix.kb;
  if (wide) {
    p.format = matrix.full_range ? picture_format("xf20") : picture_format("x420");
  } else {
    p.format = matrix.full_range ? picture_format("420f") : picture_format("420v");
  }
  p.time = time;
  return p;
}

Picture bgra_picture(std::vector<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height, double time) {
  Picture p;
  p.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  p.width = width;
  p.height = height;
  p.format = picture_format("BGRA");
  p.time = time;
  return p;
}

}  // namespace palvoro
