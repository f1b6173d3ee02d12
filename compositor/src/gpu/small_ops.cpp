#include "compositor/src/gpu/small_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace palvoro::compositor {

namespace frame {

std::array<double, 2> content_point(const Inset& inset, std::uint32_t output_width, std::uint32_t output_height,
                                    std::array<double, 2> centre, std::array<double, 2> size, double zoom,
                                    std::array<double, 2> point) {
  double m = std::max(double(inset.size), 0.0) * std::min(output_width, output_height) / 1080.0 * zoom;
  std::array<double, 2> c = centre, s = size;
  if (m > 0) {
    for (int i = 0; i < 2; ++i) {
      s[i] = std::max(size[i] - 2 * m, 2.0);
      c[i] = centre[i] + std::clamp(double(inset.origin[i]), -1.0, 1.0) * m;
    }
  }
  return {c[0] - s[0] / 2 + point[0] * s[0], c[1] - s[1] / 2 + point[1] * s[1]};
}

View01 zoom_view(std::uint32_t content_width, std::uint32_t content_height, const Rect01& crop,
                 std::uint32_t output_width, std::uint32_t output_height, double zoom, std::array<double, 2> focus) {
  Rect01 c = crop.clamped();
  double a = (double(content_width) * c.width) / (double(content_height) * c.height);
  double v = double(output_width) / double(output_height);
  double fx = 1, fy = 1;
  if (v < a) fx = v / a;
  else fy = a / v;
  double z = std::max(zoom, 1.0);
  fx /= z;
  fy /= z;
  double tx = std::clamp((focus[0] - c.x) / c.width - fx / 2, 0.0, 1.0 - fx);
  double ty = std::clamp((focus[1] - c.y) / c.height - fy / 2, 0.0, 1.0 - fy);
  return {c.x + tx * c.width, c.y + ty * c.height, fx * c.width, fy * c.height};
}

View01 zoom_view(std::uint32_t content_width, std::uint32_t content_height, std::uint32_t output_width,
                 std::uint32_t output_height, double zoom, std::array<double, 2> focus) {
  return zoom_view(content_width, content_height, Rect01{}, output_width, output_height, zoom, focus);
}

std::array<float, 3> sample_yuv(const Yuv420View& f, std::int64_t x, std::int64_t y) {
  if (f.width == 0 || f.height == 0) return {0, 0, 0};
  x = std::clamp<std::int64_t>(x, 0, f.width - 1);
  y = std::clamp<std::int64_t>(y, 0, f.height - 1);
  std::size_t b = f.sixteen_bit ? 2 : 1;
  // The high byte of a 16-bit little-endian sample; outside the plane, 0.
  auto read = [&](std::span<const std::uint8_t> plane, std::size_t at) -> float {
    at += b - 1;
    return at < plane.size() ? float(plane[at]) : 0.0f;
  };
  float luma = read(f.luma, std::size_t(y) * f.luma_stride + std::size_t(x) * b);
  std::size_t c = std::size_t(y / 2) * f.chroma_stride + std::size_t(x / 2) * 2 * b;
  float cb = read(f.chroma, c) - 128, cr = read(f.chroma, c + b) - 128;
  float yy = f.full_range ? luma / 255 : std::clamp((luma - 16) / 219, 0.0f, 1.0f);
  float scale = f.full_range ? 255.0f : 224.0f;
  cb /= scale;
  cr /= scale;
  float r = yy + 2 * (1 - f.kr) * cr;
  float bl = yy + 2 * (1 - f.kb) * cb;
  float g = (yy - f.kr * r - f.kb * bl) / std::max(1 - f.kr - f.kb, 0.001f);
  return {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(bl, 0.0f, 1.0f)};
}

}  // namespace frame

namespace cursor {

std::vector<Warning> size_warnings(const CursorSettings& settings, std::span<const RecordedCursor> images,
                                   std::uint32_t output_width, std::uint32_t output_height, double zoom) {
  std::vector<Warning> out;
  if (!settings.visible) return out;
  double z = std::max(zoom, 1.0);
  double u = std::max<double>(std::min(output_width, output_height), 1) / 1080.0 * (settings.size / 32) * z;
  double worst = 0;
  bool any = false;
  for (const RecordedCursor& c : images) {
    bool drawn_as_recorded = true;
    switch (settings.vector_cursors) {
      case VectorCursors::Never: break;
      case VectorCursors::WhenLowRes:
        drawn_as_recorded = !(c.has_vector_shape && c.scale < z * settings.size / 32 * 0.75);
        break;
      case VectorCursors::Always: drawn_as_recorded = !c.has_vector_shape; break;
    }
    if (!drawn_as_recorded) continue;
    worst = std::max(worst, u / std::max(c.scale, 1e-6));
    any = true;
  }
  if (any && worst > 1.5) out.push_back({SizeWarning::Upscaled, worst});
  double c = settings.size * 18 / 32 / 1080 * 100;
  if (c < 1.2) out.push_back({SizeWarning::TooSmall, c});
  std::uint32_t largest = 0;
  for (const RecordedCursor& img : images) largest = std::max({largest, img.width, img.height});
  if (largest > 56) out.push_back({SizeWarning::LargeRecording, largest / 40.0});
  return out;
}

}  // namespace cursor

}  // namespace palvoro::compositor
