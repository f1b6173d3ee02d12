#pragma once
// The monitors of the desktop as the platform reports them: each with its
// device name, its rectangle in physical pixels, the dots per inch the desktop
// is set to, its refresh rate and whether it is the primary one. The recorder
// turns these into its display list.
//
// On Linux these are the RandR monitors of the X display named by DISPLAY
// (several virtual monitors may share one screen); the DPI is the "Xft.dpi"
// of the X resources, one value for every monitor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::display {

// A rectangle in physical pixels of the desktop.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct Monitor {
  std::uint64_t handle = 0;  // stable while the monitor stays connected
  std::string device_name;   // the output's name ("HDMI-1", "eDP-1", ...)
  PixelRect bounds;
  PixelRect work_area;       // the part not covered by panels; the bounds when unknown
  double dpi = 0;            // 0 when unknown
  double refresh_rate = 0;   // frames a second of the current mode; 0 when unknown
  bool primary = false;
  std::string friendly_name;  // the monitor's own name; empty when unknown
  bool builtin = false;       // a laptop's own panel
};

// The monitors in the order the system reports them. Fails when the display
// server cannot be reached or does not report monitors.
Result<std::vector<Monitor>> monitors();

}  // namespace palvoro::platform::display
