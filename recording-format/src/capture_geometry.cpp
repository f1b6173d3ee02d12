/*
 * Turns geometry records into log lines, decides which of them are worth a line, and maps desktop
 * points to fractions of the video frame. The functions share no state; what links them is the
 * record's validity. needs_geometry_line lets only valid records through, and map_point relies on
 * that when it divides by a record's bounds.
 */
#include "recording-format/src/capture_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kCaptureGeometry =
    json::record<CaptureGeometry>("CaptureGeometry",                                 //
                                  json::req("processMs", &CaptureGeometry::process_ms),  //
                                  json::req("session", &CaptureGeometry::session),       //
                                  json::req("bounds", &CaptureGeometry::bounds),         //
                                  json::req("contentRect", &CaptureGeometry::content_rect));
PV_JSON_IMPL(CaptureGeometry, kCaptureGeometry)

namespace {
// The finite checks are needed beside the size checks, since an infinite width would pass as
// greater than 0.
bool valid_rect(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         r.width > 0 && r.height > 0;
}
}  // namespace

bool CaptureGeometry::is_valid() const {
  return std::isfinite(process_ms) && valid_rect(bounds) && valid_rect(content_rect);
}

std::string capture_geometry_line(const CaptureGeometry& geometry) {
  constexpr json::WriteOpts kLine{false, false};
  std::string line = json::dump_compact(json::to_ordered(geometry, kLine));
  line += '\n';
  return line;
}

Rect fit_content_rect(std::uint32_t frame_width, std::uint32_t frame_height, std::uint32_t video_width,
                      std::uint32_t video_height) {
  if (frame_width == 0 || frame_height == 0 || video_width == 0 || video_height == 0) return Rect{0, 0, 1, 1};
  // The smaller ratio wins so that both sides fit: 800 x 600 in 1920 x 1080 gives min(2.4, 1.8) =
  // 1.8, hence 1440 x 1080 at x 240, returned as 0.125, 0, 0.75, 1.
  const double scale = std::min(static_cast<double>(video_width) / frame_width,
                                static_cast<double>(video_height) / frame_height);
  const double w = std::max(1.0, std::round(frame_width * scale));
  const double h = std::max(1.0, std::round(frame_height * scale));
  // Rounding down keeps the offset on a whole pixel; an odd pixel left over goes to the right or
  // bottom.
  const double x = std::floor((video_width - w) / 2);
  const double y = std::floor((video_height - h) / 2);
  return Rect{x / video_width, y / video_height, w / video_width, h / video_height};
}

bool needs_geometry_line(const std::optional<CaptureGeometry>& last, const CaptureGeometry& next) {
  if (!next.is_valid()) return false;
  if (!last) return true;
  return last->session != next.session || !(last->bounds == next.bounds) ||
         !(last->content_rect == next.content_rect);
}

std::pair<double, double> map_point(const GeometryLog* geometry, const Session& session, double t, double x,
                                    double y) {
  if (geometry) {
    auto group = geometry->find(session.index);
    if (group != geometry->end()) {
      const auto& list = group->second;
      // Finds the first record later than t, so the one before it is the last at or before t; of
      // several with equal times the last counts. The list must be sorted by time. When t precedes
      // the whole list, the session's own rectangles below are used.
      auto after = std::upper_bound(list.begin(), list.end(), t,
                                    [](double time, const CaptureGeometry& g) { return time < g.process_ms; });
      if (after != list.begin()) {
        const CaptureGeometry& e = *(after - 1);
        const Rect& b = e.bounds;
        const Rect& c = e.content_rect;
        return {(x - b.x) / b.width * c.width + c.x, (y - b.y) / b.height * c.height + c.y};
      }
    }
  }
  const Rect& r = session.capture_bounds ? *session.capture_bounds : session.display.bounds;
  // The lower bound on the size avoids a division by zero for an empty rectangle.
  const double u = (x - r.x) / std::max(r.width, 1e-9);
  const double v = (y - r.y) / std::max(r.height, 1e-9);
  if (session.content_rect) {
    const Rect& c = *session.content_rect;
    return {u * c.width + c.x, v * c.height + c.y};
  }
  return {u, v};
}

}  // namespace palvoro
