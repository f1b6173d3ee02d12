#pragma once
// A small finished recording and the project made from it, the way the
// program leaves them in the recordings folder: "<name>" and
// "<name>.palvoro" beside it.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "compositor/testing/camera_recording.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"

namespace palvoro::quick_export::testing {

// One session of `seconds` at 10 frames a second, 320 × 180; returns the
// project folder.
inline std::filesystem::path write_project(const std::filesystem::path& folder, const std::string& name,
                                           double seconds = 1.0) {
  const std::filesystem::path recording = folder / name;
  const std::filesystem::path project = folder / (name + ".palvoro");
  constexpr std::uint32_t kW = 320, kH = 180, kFps = 10;
  Metadata meta;
  meta.recorder = "recorder 0.3.3";
  Session s;
  s.dir = "session-0";
  s.start_process_ms = 1000;
  s.end_process_ms = 1000 + seconds * 1000;
  s.start_unix_ms = 1.7e12;
  s.end_unix_ms = 1.7e12 + seconds * 1000;
  s.display.bounds = Rect{0, 0, double(kW), double(kH)};
  s.display.pixel_width = kW;
  s.display.pixel_height = kH;
  s.video_width = kW;
  s.video_height = kH;
  s.finalized = true;
  meta.sessions.push_back(s);
  std::filesystem::create_directories(recording);
  if (Status st = meta.write(recording); !st) ADD_FAILURE() << st.error().to_string();
  const auto frames = static_cast<std::uint32_t>(seconds * kFps);
  test::write_camera_recording(recording / "session-0", kW, kH, kFps, frames, [](double t, std::vector<std::uint8_t>& nv12) {
    std::fill(nv12.begin(), nv12.begin() + kW * kH, static_cast<std::uint8_t>(40 + 150 * t));
  });
  const Project p = Project::create(recording, seconds * 1000, {});
  if (Status st = Project::save(p, project); !st) ADD_FAILURE() << st.error().to_string();
  return project;
}

}  // namespace palvoro::quick_export::testing
