#pragma once
// The displays as the native windows see them, and the one point space they
// are placed in: origin at the bottom-left corner of the main display, y
// pointing up (a panel's y is its bottom edge). The display records come
// from the recorder's display list; the work area is each monitor's part of
// the window manager's work area. The list is cached per thread and read
// again when older than 3 seconds or after `panel::refresh_all`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder/src/display.h"
#include "recording-format/src/metadata.h"  // Rect

namespace palvoro {

struct Display {
  std::string name;
  Rect frame;          // points, bottom-left origin
  Rect visible_frame;  // the work area, same space
  display::Point origin;  // logical origin (points, top-left, y down)
  display::Point size;    // logical width and height
  double scale = 1.0;
  double refresh_hz = 60.0;
  std::uint32_t id = 0;
  bool built_in = false;  // the computer's own screen (where its camera sits)
  bool operator==(const Display&) const = default;
};

// Where a rect goes on the desktop.
struct PanelPlacement {
  double width = 0;  // points, as given
  double height = 0;
  std::int32_t x = 0;  // desktop pixels of the body's top-left corner
  std::int32_t y = 0;
  double scale = 1.0;
};

namespace panel {

// What the cache asks of the system; tests replace it (`set_display_source`).
struct DisplaySource {
  std::function<std::vector<display::Display>()> list;
  std::function<std::string(std::uint32_t id)> name;
  // Whether the display is the computer's own screen; none: no display is.
  std::function<bool(std::uint32_t id)> built_in;
  // Desktop pixels of the pointer; nothing when it cannot be read.
  std::function<std::optional<std::pair<std::int32_t, std::int32_t>>()> pointer;
  std::function<std::chrono::steady_clock::time_point()> now;
};
// The recorder's display list with each monitor's work area cut to the
// window manager's, its display names and built-in flags, the pointer of the
// panel connection and the steady clock.
DisplaySource system_display_source();
// Replaces this thread's source (and empties its cache).
void set_display_source(DisplaySource source);

std::vector<Display> displays();
double main_display_height();
std::pair<double, double> cursor_pos();
Display display_under_cursor();
PanelPlacement display_for_rect(const Rect& rect);
Display to_display(const display::Display& record, const std::string& name, double main_height);
Display fallback_display();
// Empties this thread's cache: the next query enumerates again.
void drop_display_cache();

}  // namespace panel
}  // namespace palvoro
