#pragma once
// Where a recorded window lies on the desktop and in the video
// ("geometry.ndjson"), and `map_point`, which turns a desktop point into a
// place in a session's video frame.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json/json.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

struct CaptureGeometry {
  double process_ms = 0;     // the time of the frame that showed it
  std::uint64_t session = 0;  // the session's index
  Rect bounds;               // the window on the desktop, logical coordinates
  Rect content_rect;         // its pixels in the video frame, fractions of the frame

  // processMs and all eight rectangle numbers finite, both sizes above 0.
  bool is_valid() const;

  bool operator==(const CaptureGeometry&) const = default;
};
PV_JSON(CaptureGeometry);

// The geometry log by session index, each list sorted by processMs.
using GeometryLog = std::map<std::uint64_t, std::vector<CaptureGeometry>>;

// The line of a record: compact JSON, non-finite numbers as null, then a line
// feed.
std::string capture_geometry_line(const CaptureGeometry& geometry);

inline constexpr std::string_view kGeometryFile = "geometry.ndjson";

// Where a captured frame of `frame_width` x `frame_height` pixels lies in a
// video of fixed size when it is scaled to fit with its aspect kept (each
// side rounded, at least 1 pixel) and centred: fractions of the video frame.
// 0, 0, 1, 1 when the sizes are equal.
Rect fit_content_rect(std::uint32_t frame_width, std::uint32_t frame_height, std::uint32_t video_width,
                      std::uint32_t video_height);

// Whether a record is to be written after `last` (the last one written): only
// a valid record, and only when its session, bounds or content rectangle
// changed; a new time alone writes nothing.
bool needs_geometry_line(const std::optional<CaptureGeometry>& last, const CaptureGeometry& next);

// Where the desktop point (x, y) lies in the session's video frame at process
// time t, as fractions of the frame's width and height (not clamped): through
// the session's last geometry record at or before t; else through its capture
// bounds (or its display's bounds) and its content rectangle.
std::pair<double, double> map_point(const GeometryLog* geometry, const Session& session, double t, double x,
                                    double y);

}  // namespace palvoro
