#pragma once
// A recording whose one session has its camera, as a take with the camera
// on leaves it: the screen's video, the camera's video in
// "session-0/camera" and the session's camera record in the metadata. The
// camera shows a red disc (the person, for the tiny test networks that take
// the red of a picture as the person) on a blue room.

#include <cmath>
#include <filesystem>

#include "compositor/testing/camera_recording.h"
#include "compositor/testing/export_fixture.h"
#include "compositor/testing/scene_recording.h"

namespace palvoro::test {

inline void paint_red_disc(double t, std::vector<std::uint8_t>& nv12, std::uint32_t w, std::uint32_t h) {
  const double cx = w * (0.45 + 0.05 * std::sin(t)), cy = h * 0.55, r = h * 0.3;
  std::uint8_t* y = nv12.data();
  std::uint8_t* uv = nv12.data() + std::size_t{w} * h;
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      const bool person = std::hypot(i - cx, j - cy) < r;
      y[std::size_t{j} * w + i] = person ? 82 : 41;  // BT.601 red, blue
      if (j % 2 == 0 && i % 2 == 0) {
        std::uint8_t* c = uv + std::size_t{j / 2} * w + i;
        c[0] = person ? 90 : 240;
        c[1] = person ? 240 : 110;
      }
    }
  }
}

inline void write_recording_with_camera(const std::filesystem::path& folder, double seconds, std::uint32_t camera_fps,
                                        std::uint32_t cw = 320, std::uint32_t ch = 180) {
  constexpr std::uint32_t kW = 320, kH = 180, kFps = 10;
  const auto frames = static_cast<std::uint32_t>(std::lround(seconds * kFps));
  const auto camera_frames = static_cast<std::uint32_t>(std::lround(seconds * camera_fps));
  auto f = one_session_of_size(kW, kH, seconds);
  f.meta.sessions[0].camera = CameraTrackInfo{"session-0/camera", cw, ch, camera_frames, 0, 0};
  f.write(folder);
  write_test_recording(folder / "session-0", kW, kH, kFps, frames);
  write_camera_recording(folder / "session-0" / "camera", cw, ch, camera_fps, camera_frames,
                         [cw, ch](double t, std::vector<std::uint8_t>& nv12) { paint_red_disc(t, nv12, cw, ch); });
}

}  // namespace palvoro::test
