#pragma once
// Writes small camera recordings (init segment and one-second media
// segments) for the analysis tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/src/camera/cache_files.h"
#include "media/src/segment_writer.h"

namespace palvoro::test {

// Paints the tightly packed NV12 picture shown at t seconds.
using PaintNv12 = std::function<void(double t, std::vector<std::uint8_t>& nv12)>;

inline void write_camera_recording(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t fps, std::uint32_t frames, const PaintNv12& paint,
                                   std::uint64_t bit_rate = 2'000'000) {
  SegmentWriterSettings s;
  s.folder = folder;
  s.bit_rate = bit_rate;
  s.segment_seconds = 1.0;
  s.width = width;
  s.height = height;
  s.frame_rate = fps;
  s.drop_when_behind = false;
  constexpr std::int64_t kSecond = 10'000'000;
  auto w = SegmentWriter::start(s, 0);
  ASSERT_TRUE(w) << w.error().to_string();
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::vector<std::uint8_t> nv12(std::size_t{width} * height * 3 / 2, 128);
    const std::int64_t time = i * kSecond / fps;
    paint(static_cast<double>(time) / kSecond, nv12);
    ASSERT_TRUE(w->push_frame(Nv12Frame{std::move(nv12)}, time));
  }
  auto n = w->finish(std::int64_t{frames} * kSecond / fps);
  ASSERT_TRUE(n) << n.error().to_string();
}

// A person matte whose left half is clear and right half is the person.
inline webcam::Matte half_matte(double time, std::uint32_t width, std::uint32_t height) {
  webcam::Matte m;
  m.time = time;
  m.width = width;
  m.height = height;
  m.pixels.resize(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) m.pixels[std::size_t(y) * width + x] = x < width / 2 ? 0 : 255;
  }
  return m;
}

}  // namespace palvoro::test
