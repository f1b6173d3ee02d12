#pragma once
// Physical screen pixels to logical desktop coordinates and back, over the
// recorder's list of displays. Every pointer position in a recording, the
// corners of a clicked element and the origin of a recorded window's bounds
// are logical.

#include <cstdint>
#include <span>

namespace palvoro::display {

struct Display {
  // The physical rectangle in pixels.
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  double scale = 1.0;  // DPI / 96
  // Where the display's top-left corner lies in logical coordinates.
  double logical_x = 0;
  double logical_y = 0;
};

struct Point {
  double x = 0;
  double y = 0;
};

// The display's logical origin plus the offset from its physical corner
// divided by its scale. A point on no display uses the nearest display; with
// no displays the point stays as it is.
Point to_logical(std::span<const Display> displays, std::int32_t px, std::int32_t py);

// The inverse: a point in a display's logical rectangle (origin, physical
// size / scale) goes to its physical origin plus scale times the offset; a
// point on no display uses the first display.
Point to_physical(std::span<const Display> displays, double x, double y);

}  // namespace palvoro::display
