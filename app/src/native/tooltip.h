#pragma once
// The tooltip window of panels: one small window per UI thread that shows
// the text of the zone under a resting pointer, a cursor's height below the
// pointer, wrapped at 360 pixels. The canvas decides when (tooltip timing in
// canvas.cpp); this file lays the tip out, places it and shows it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/src/native/popup_menu.h"

namespace palvoro::tooltip {

// The pointer must rest this long on a zone before its tip shows; moving
// from one tip straight to another shows the next after the shorter delay.
inline constexpr std::uint32_t kInitialDelayMs = 500;
inline constexpr std::uint32_t kReshowDelayMs = 100;
// A tip stays this long unless the pointer moves off its zone first.
inline constexpr std::uint32_t kShowMs = 5000;

inline constexpr double kMaxWidth = 360;    // device pixels, padding included
inline constexpr double kPadX = 8, kPadY = 5;  // points
inline constexpr double kFontSize = 12;

struct Layout {
  std::vector<std::string> lines;
  double width = 0;   // points, padding included
  double height = 0;
};

// Breaks the text into lines no wider than max_width points (padding
// included) at spaces; a word longer than a line is broken between
// characters; "\n" starts a new line.
Layout layout(std::string_view text, double max_width, double line_height,
              const std::function<double(std::string_view)>& measure);

// Desktop pixels of a w × h tip's top-left corner for a pointer at (x, y):
// `below` pixels under the pointer, its left edge at the pointer; moved left
// to stay on the area, and above the pointer when there is no room below.
std::pair<std::int32_t, std::int32_t> place(std::int32_t w, std::int32_t h, std::int32_t x, std::int32_t y,
                                            std::int32_t below, const popup_menu::PixelRect& area);

// Shows the one tip with this text at a pointer at desktop pixels (x, y)
// drawn at the display scale, replacing any tip shown; nothing (and one log
// line) when no window can be made.
void show(const std::string& text, std::int32_t x, std::int32_t y, double scale);
void hide();
// The text of the tip on screen, empty when none is.
const std::string& shown();

}  // namespace palvoro::tooltip
