#pragma once
// Small operations of the frame draw and the editor: where a point of the
// recorded content lands inside the inset band, the visible part of a
// picture for a zoom around a point, warnings about the pointer's recorded
// size, and one pixel of a 4:2:0 frame.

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

// The point (x, y in 0..1 of the content) in output pixels, for a screen
// rectangle given by centre and size, with the inset band of the style.
std::array<double, 2> content_point(const Inset& inset, std::uint32_t output_width, std::uint32_t output_height,
                                    std::array<double, 2> centre, std::array<double, 2> size, double zoom,
                                    std::array<double, 2> point);

// The part of a picture (content_width × content_height, within `crop`)
// shown at `zoom` around `focus` in an output of the given size: the
// output's aspect, centred on the focus where it can be, never leaving the
// crop.
View01 zoom_view(std::uint32_t content_width, std::uint32_t content_height, const Rect01& crop,
                 std::uint32_t output_width, std::uint32_t output_height, double zoom, std::array<double, 2> focus);
View01 zoom_view(std::uint32_t content_width, std::uint32_t content_height, std::uint32_t output_width,
                 std::uint32_t output_height, double zoom, std::array<double, 2> focus);

// One pixel of a 4:2:0 frame (luma plane, then interleaved chroma at half
// resolution; 16-bit samples read by their high byte) as R'G'B' in 0..1.
struct Yuv420View {
  std::span<const std::uint8_t> luma;
  std::size_t luma_stride = 0;
  std::span<const std::uint8_t> chroma;
  std::size_t chroma_stride = 0;
  std::uint32_t width = 0, height = 0;
  bool sixteen_bit = false;
  bool full_range = false;
  float kr = 0.2126f, kb = 0.0722f;
};
std::array<float, 3> sample_yuv(const Yuv420View& frame, std::int64_t x, std::int64_t y);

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
