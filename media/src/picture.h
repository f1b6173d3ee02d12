#pragma once
// The one picture type between the media layer and the compositor: what the
// recorded-video decoders, the camera and the recorded-frame source hand out,
// what the preview's frame cache keeps and what the compositor uploads.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/src/pixels.h"

namespace palvoro {

// A decoded picture: its pixel format as a four-character code ("420v" 8-bit
// 4:2:0 video range, "420f" full range, "x420" and "xf20" the same with
// 16-bit samples holding ten bits in their top bits, "BGRA" 8-bit BGRA), its
// size, the Kr and Kb of its Y'CbCr matrix (BGRA pictures carry BT.709's),
// its time and its bytes.
//
// Planes lie without gaps: for 4:2:0 the luma plane (height rows of width
// samples), then the interleaved CbCr plane (height / 2 rows of width
// samples); for BGRA one plane of width × 4 bytes a row.
//
// Ownership: the bytes are shared and never change once the picture is
// made. Copying a picture copies a reference, not the pixels; any number of
// holders on any threads read them (a decoder's output, a cache, an upload
// in flight) and the last holder to let go frees them.
struct Picture {
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float kr = 0.2126f;
  float kb = 0.0722f;
  std::array<char, 4> format{'4', '2', '0', 'v'};
  double time = 0;  // seconds on the clock of the source it came from

  bool is_420() const;
  bool wide() const;  // 16-bit samples
  bool full_range() const;
  YuvMatrix matrix() const { return {kr, kb, full_range()}; }
  std::size_t stride() const;  // bytes per row of the first plane
  // Plane 0: luma (or the whole BGRA picture); plane 1: interleaved chroma.
  // Empty when the bytes do not reach it.
  std::span<const std::uint8_t> plane(int i) const;
  // What the picture weighs in a cache: its bytes, at least one.
  std::uint64_t bytes() const { return data ? std::max<std::uint64_t>(data->size(), 1) : 1; }
};

// The format code of four characters.
constexpr std::array<char, 4> picture_format(const char (&code)[5]) { return {code[0], code[1], code[2], code[3]}; }

// A 4:2:0 picture over `bytes` laid out as above: 8-bit or, when `wide`,
// 16-bit samples, its format code chosen by the width and the range.
Picture yuv420_picture(std::vector<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height, bool wide,
                       YuvMatrix matrix, double time);
// The same over bytes already shared (a decoder's buffer that goes back to it).
Picture yuv420_picture(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint32_t width,
                       std::uint32_t height, bool wide, YuvMatrix matrix, double time);

// A BGRA picture over `bytes` (width × 4 bytes a row).
Picture bgra_picture(std::vector<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height, double time);

}  // namespace palvoro
