#pragma once
// A project folder of one session over a real recording, and its scene: the
// fixture of the tests that decode and draw what was recorded.

#include <cstdint>
#include <filesystem>

#include "compositor/src/scene/scene.h"
#include "compositor/testing/export_fixture.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro::test {

// The small recording most export and playback tests draw: 320 x 180 at 30
// frames a second, 75 frames (2.5 s).
inline constexpr std::uint32_t kW = 320, kH = 180, kFps = 30, kFrames = 75;

// One session of `frames` flat frames (see `write_test_recording`) of
// width × height at `fps`, written into `folder`, and the scene of it drawn
// at that size and rate.
// One session of `seconds` recorded at width × height from a display of
// that size, to be written by the caller.
inline RecordingFixture one_session_of_size(std::uint32_t width, std::uint32_t height, double seconds) {
  auto f = RecordingFixture::one_session(seconds);
  auto& s = f.meta.sessions[0];
  s.video_width = width;
  s.video_height = height;
  s.display.bounds = Rect{0, 0, double(width), double(height)};
  s.display.pixel_width = width;
  s.display.pixel_height = height;
  return f;
}
// The metadata of one session of `seconds` recorded at width × height from
// a display of that size, written into `folder` (the video is the caller's).
inline void write_one_session(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                              double seconds) {
  one_session_of_size(width, height, seconds).write(folder);
}

inline Result<Scene> write_scene_recording(const std::filesystem::path& folder, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t fps, std::uint32_t frames) {
  write_one_session(folder, width, height, frames / double(fps));
  write_test_recording(folder / "session-0", width, height, fps, frames);
  Style style;
  style.width = width;
  style.height = height;
  style.fps = fps;
  return Scene::for_recording(folder, style);
}

}  // namespace palvoro::test
