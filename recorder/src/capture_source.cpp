#include "recorder/src/capture_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/src/screen/screen_stream.h"
#include "platform/src/screen/window_frames.h"

namespace palvoro {
namespace {

// Rounded to the nearest integer, halves away from zero, then clamped to the
// unsigned 32-bit range.
std::uint32_t round_clamped(double v) {
  const double r = std::round(v);
  if (!(r > 0)) return 0;  // negatives and NaN
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(r);
}

Result<CaptureSource> resolve_area(const display::Display& d, std::uint32_t display_id, const Rect& r) {
  const double s = d.scale;
  const double ox = d.logical_origin.x, oy = d.logical_origin.y;
  const std::uint32_t pw = d.bounds.width, ph = d.bounds.height;
  const double right_edge = ox + pw / s, bottom_edge = oy + ph / s;
  const double left = std::max(r.x, ox);
  const double right = std::min(r.x + r.width, right_edge);
  const double top = std::max(r.y, oy);
  const double bottom = std::min(r.y + r.height, bottom_edge);
  const double w_logical = right - left, h_logical = bottom - top;
  // Written so that NaN sizes are refused too.
  if (!(w_logical >= 16) || !(h_logical >= 16)) {
    return fail(fmt::format("the capture area is outside display {} or too small", display_id),
                ErrorKind::InvalidInput);
  }
  CaptureArea area;
  area.x = round_clamped((left - ox) * s);
  area.y = round_clamped((top - oy) * s);
  const std::uint32_t room_w = pw > area.x ? pw - area.x : 0;
  const std::uint32_t room_h = ph > area.y ? ph - area.y : 0;
  area.width = std::min(room_w, round_clamped(s * w_logical));
  area.height = std::min(room_h, round_clamped(s * h_logical));
  if (area.width < 3) area.width = 2;
  if (area.height < 3) area.height = 2;
  // The video's sides are even: an odd side takes in one more pixel of the
  // display, after it or else before it, so that none of the area is lost.
  const auto even = [](std::uint32_t& at, std::uint32_t& size, std::uint32_t room) {
    if (size % 2 == 0) return false;
    if (at + size < room) ++size;
    else if (at > 0) --at, ++size;
    else --size;
    return true;
  };
  const bool wider = even(area.x, area.width, pw);
  const bool taller = even(area.y, area.height, ph);

  CaptureSource out;
  out.kind = CaptureKind::Display;
  out.display = d;
  out.capture_bounds = Rect{left, top, w_logical, h_logical};
  if (wider) {
    out.capture_bounds->x = ox + area.x / s;
    out.capture_bounds->width = area.width / s;
  }
  if (taller) {
    out.capture_bounds->y = oy + area.y / s;
    out.capture_bounds->height = area.height / s;
  }
  out.area = area;
  return out;
}

}  // namespace

Error display_not_connected(const std::vector<display::Display>& displays, std::uint32_t display_id) {
  std::string ids;
  for (const auto& d : displays) {
    if (!ids.empty()) ids += ", ";
    ids += std::to_string(d.id);
  }
  return Error(fmt::format("display {} is not connected (displays: [{}])", display_id, ids), ErrorKind::NotFound);
}

Error display_not_connected(std::uint32_t display_id) { return display_not_connected(display::list(), display_id); }

std::optional<Rect> window_frame_bounds(std::uint32_t window) {
  auto frame = platform::screen::window_frame(window);
  if (!frame) return std::nullopt;
  return window_frame_bounds(*frame);
}

std::optional<Rect> window_frame_bounds(const display::PixelRect& frame) {
  if (frame.width == 0 || frame.height == 0) return std::nullopt;
  const display::Point origin = display::to_logical(frame.x, frame.y);
  const double s = display::scale_at(frame.x, frame.y);
  return Rect{origin.x, origin.y, frame.width / s, frame.height / s};
}

Result<CaptureSource> resolve_capture_source(const std::vector<display::Display>& displays,
                                             std::uint32_t display_id, const CaptureTarget& target) {
  auto it = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.id == display_id; });
  if (it == displays.end()) return fail(display_not_connected(displays, display_id));
  const display::Display& d = *it;

  if (std::holds_alternative<capture_target::Display>(target)) {
    CaptureSource out;
    out.display = d;
    return out;
  }
  if (const auto* w = std::get_if<capture_target::Window>(&target)) {
    // On a Wayland desktop the person picks the window in the desktop's own
    // dialog when the take starts; no window of ours names it beforehand.
    if (platform::screen::pictures_from_stream()) {
      CaptureSource out;
      out.kind = CaptureKind::Window;
      out.window = w->window_id;
      out.display = d;
      return out;
    }
    if (!platform::screen::window_exists(w->window_id)) {
      return fail(fmt::format("window {} is not capturable (closed?)", w->window_id), ErrorKind::NotFound);
    }
    auto frame = window_frame_bounds(w->window_id);
    if (!frame) return fail(fmt::format("window {} has no size on screen", w->window_id));
    CaptureSource out;
    out.kind = CaptureKind::Window;
    out.window = w->window_id;
    out.capture_bounds = frame;
    out.display = d;
    return out;
  }
  if (const auto* a = std::get_if<capture_target::Area>(&target)) return resolve_area(d, display_id, a->rect);
  return fail("device capture does not use screen capture", ErrorKind::InvalidInput);
}

Result<CaptureSource> resolve_capture_source(std::uint32_t display_id, const CaptureTarget& target) {
  return resolve_capture_source(display::list(), display_id, target);
}

}  // namespace palvoro
