#pragma once
// The displays of the desktop and the one coordinate space of the recorder:
// logical points on a virtual desktop that spans every display. Physical
// pixels are used only where the platform demands them; every position the
// recorder writes and every area a caller asks for is in logical points.
//
// The conversions answer from a list cached for two seconds, since they sit
// on the path of every pointer event; `list` always reads afresh.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "platform/src/display/monitors.h"
#include "recording-format/src/metadata.h"

namespace palvoro::display {

using PixelRect = platform::display::PixelRect;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Display {
  std::uint64_t monitor = 0;  // the platform's handle of the monitor
  double scale = 1.0;         // effective DPI / 96
  double refresh_rate = 60.0;
  PixelRect work_area;        // physical pixels, width and height at least 1
  Point logical_origin;       // set by place_logical
  std::uint32_t id = 0;       // the number ending the device name, else position + 1
  PixelRect bounds;           // physical pixels, width and height at least 1
  bool primary = false;

  double logical_width() const { return bounds.width / scale; }
  double logical_height() const { return bounds.height / scale; }
  bool operator==(const Display&) const = default;
};

// The displays in the order the platform reports them, laid out in logical
// points; empty when the platform lists none or cannot be reached.
std::vector<Display> list();

// One display from the platform's monitor at `index` in the enumeration.
Display from_monitor(const platform::display::Monitor& monitor, std::size_t index);

// The ids of the platform's monitors, in their order: the number a device
// name ends in, else the monitor's place from 1. Output names on X repeat
// their numbers across connector kinds (DP-1, HDMI-1), so an id taken by an
// earlier monitor goes to the next number above every monitor's own id: each
// display keeps one id of its own.
std::vector<std::uint32_t> display_ids(const std::vector<platform::display::Monitor>& monitors);

// Sets every display's logical origin: the primary one (else the first) at
// its physical origin divided by its scale, then, one at a time, the display
// nearest to those already placed, against its nearest placed neighbour.
void place_logical(std::vector<Display>& displays);

struct MonitorDetails {
  std::string friendly_name;  // may be empty
  bool builtin = false;
};
// The friendly name and built-in flag of the display with `id`; nothing when
// the platform does not answer for it.
std::optional<MonitorDetails> monitor_details(std::uint32_t id);

// Conversions through the cached list.
double scale_at(std::int32_t x, std::int32_t y);
Point to_physical(double x, double y);
Point to_logical(std::int32_t x, std::int32_t y);

// The same conversions over a given list.
double scale_at(const std::vector<Display>& displays, std::int32_t x, std::int32_t y);
Point to_physical(const std::vector<Display>& displays, double x, double y);
Point to_logical(const std::vector<Display>& displays, std::int32_t x, std::int32_t y);

// Fails when this machine cannot record its screen.
Status ensure_screen_capture_supported();

// Lookups by id.
std::uint32_t primary_id();
std::uint32_t primary_id(const std::vector<Display>& displays);
DisplayInfo info(std::uint32_t id);
DisplayInfo info(const std::vector<Display>& displays, std::uint32_t id);
std::string name(std::uint32_t id);
std::string name(const std::optional<MonitorDetails>& details, std::uint32_t id);
bool is_builtin(std::uint32_t id);
// The number made of the digits at the end of `text`; nothing when it ends in
// no digit or the number does not fit in 32 bits.
std::optional<std::uint32_t> trailing_number(std::string_view text);

}  // namespace palvoro::display
