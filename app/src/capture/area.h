#pragma once
// The geometry of area selection in the picker: drawing a new area, moving
// and resizing it by its eight handles, fitting it to an aspect ratio, the
// arrow-key nudge, the rounding of the recorded area and the toolbar's place.
// Everything works in the body points of one display (origin 0, 0 at its
// top-left corner, y down) unless a function says otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/src/capture/geometry.h"

namespace palvoro::area {

using capture::Point;
using capture::Rect;

// The smallest area that can be kept, resized or recorded.
inline constexpr double kMinSide = 32;
// The longer side an aspect-fitted area reaches at least.
inline constexpr double kFitMinLonger = 160;
inline constexpr double kHandleTolerance = 8;

enum class Aspect : std::uint8_t { free = 0, wide = 1, classic = 2, square = 3, tall = 4 };
std::optional<double> ratio_of(Aspect aspect);

// Handles, clockwise from the top-left corner.
enum class Handle : std::uint8_t { top_left, top, top_right, right, bottom_right, bottom, bottom_left, left };

Rect clamp_into(const Rect& rect, const Rect& bounds);
Rect fit_aspect(const Rect& rect, double ratio, const Rect& bounds);
Rect span(Point press, Point current, std::optional<double> ratio, const Rect& bounds);
Rect resize(const Rect& start, Handle handle, double dx, double dy, std::optional<double> ratio, const Rect& bounds);
std::optional<Handle> handle_at(const Rect& rect, Point point, double tolerance = kHandleTolerance);
// The rectangle moved by (dx, dy) and kept inside a body of `size` whose
// origin is 0, 0 (a drag of the area, or an arrow key).
Rect move_within(const Rect& rect, double dx, double dy, double body_width, double body_height);
bool contains_inclusive(const Rect& rect, Point p);

// The area as it is recorded: edges rounded in the display's own points, at
// least 32 by 32, moved back to desktop points by the display's origin. None
// when the area is too small to record.
std::optional<Rect> recorded_rect(const Rect& local, Point display_origin);

// Top-left corner of the 506 x 48 area toolbar for an area (body points) on a
// body of w x h: below the area when there is room, else above it, else
// inside it near its bottom. A body too narrow for the toolbar and its margins
// centres it.
Point toolbar_origin(const Rect& area, double body_w, double body_h);
inline constexpr double kToolbarWidth = 506;
inline constexpr double kToolbarHeight = 48;

}  // namespace palvoro::area

namespace palvoro::saved_areas {

using capture::Rect;

// A display as the picker sees it: id and rectangle in desktop points (y down).
struct DisplayBox {
  std::uint32_t id = 0;
  Rect rect;
};

// The part of `candidate` on `display`; a NaN edge keeps the candidate's value.
Rect intersect(const Rect& candidate, const Rect& display);

// The area a preset gives on a display: its rect where it was saved (or when
// it is tied to no display), else its size centred on this display; clipped to
// the display. None when less than 32 x 32 points remain.
std::optional<Rect> apply_preset(const settings::AreaPreset& preset, const DisplayBox& display);

// The last recorded area on its own display, clipped to it; none when that
// display is gone or less than 32 x 32 points of the area remain on it.
std::optional<settings::SavedArea> restore_last(const settings::SavedArea& last, std::span<const DisplayBox> displays);

// A preset's menu text: name, three spaces, its rounded width " × " height.
std::string preset_label(const settings::AreaPreset& preset);
// Whether a preset's menu item is checked for the current area.
bool preset_matches(const settings::AreaPreset& preset, const Rect& area, std::uint32_t area_display);
// Whether the area equals some saved area exactly, whatever its display.
bool is_saved(const Rect& area, std::span<const settings::AreaPreset> presets);

}  // namespace palvoro::saved_areas
