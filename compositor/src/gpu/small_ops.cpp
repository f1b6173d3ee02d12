#include "compositor/src/gpu/small_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace palvoro::compositor {

namespace frame {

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
