#pragma once
// A camera recording for the benchmarks: the drawn portrait swaying a
// little from side to side, so that every frame differs, written by the
// recording's segment writer.

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "compositor/src/camera/portrait.h"
#include "media/src/segment_writer.h"

namespace palvoro::bench {

// `frames` frames of width × height at `fps` into `folder`; false when the
// writer failed.
inline bool write_portrait_camera(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t fps, std::uint32_t frames) {
  const auto portrait = portrait::render(width + 64, height);
  SegmentWriterSettings s;
  s.folder = folder;
  s.bit_rate = 3'000'000;
  s.width = width;
  s.height = height;
  s.frame_rate = fps;
  s.drop_when_behind = false;
  auto w = SegmentWriter::start(s, 0);
  if (!w) return false;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto shift = static_cast<std::uint32_t>(32 + 32 * std::sin(i * 0.05));
    BgraFrame f;
    f.stride = std::size_t{width} * 4;
    f.bytes.resize(f.stride * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = &portrait.picture[(std::size_t{y} * (width + 64) + x + shift) * 4];
        std::uint8_t* q = &f.bytes[y * f.stride + std::size_t{x} * 4];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = 255;
      }
    }
    if (!w->push_frame(std::move(f), std::int64_t{i} * 10'000'000 / fps)) return false;
  }
  return static_cast<bool>(w->finish(std::int64_t{frames} * 10'000'000 / fps));
}

}  // namespace palvoro::bench
