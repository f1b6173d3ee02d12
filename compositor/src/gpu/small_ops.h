#pragma once
// Small operations of the frame draw and the editor: the visible part of a
// picture for a zoom around a point and warnings about the pointer's
// recorded size.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/style/background.h"
#include "compositor/src/style/cursor.h"
#include "compositor/src/style/output.h"

namespace palvoro::compositor {

namespace frame {

// A rectangle in 0..1 of a picture: origin and size.
struct View01 {
  double x = 0, y = 0, width = 1, height = 1;
};

// The part of a picture (content_width × content_height, within `crop`)
// shown at `zoom` around `focus` in an output of the given size: the
// output's aspect, centred on the focus where it can be, never leaving the
// crop.
View01 zoom_view(std::uint32_t content_width, std::uint32_t content_height, const Rect01& crop,
                 std::uint32_t output_width, std::uint32_t output_height, double zoom, std::array<double, 2> focus);
View01 zoom_view(std::uint32_t content_width, std::uint32_t content_height, std::uint32_t output_width,
                 std::uint32_t output_height, double zoom, std::array<double, 2> focus);

}  // namespace frame

namespace cursor {

// A recorded pointer picture: its scale (image pixels per logical unit),
// its size in pixels, and whether a vector shape stands for it.
struct RecordedCursor {
  double scale = 1;
  std::uint32_t width = 0, height = 0;
  bool has_vector_shape = false;
};

enum class SizeWarning : std::uint8_t { Upscaled = 0, TooSmall = 1, LargeRecording = 2 };

struct Warning {
  SizeWarning kind;
  double value;
};

std::vector<Warning> size_warnings(const CursorSettings& settings, std::span<const RecordedCursor> images,
                                   std::uint32_t output_width, std::uint32_t output_height, double zoom);

}  // namespace cursor

}  // namespace palvoro::compositor
