#pragma once
// A real recording for the timeline's tests: one session of flat video
// frames and a microphone track that is silent for its first half and holds
// a 440 Hz tone (FFmpeg's lavfi sine) in its second.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/testing/scene_fixture.h"
#include "recording-format/src/folder.h"

namespace palvoro::test {

inline constexpr double kToneRecordingSeconds = 4;

// Writes the recording into `folder`; false when FFmpeg made no tone.
inline bool write_tone_recording(const std::filesystem::path& folder, std::uint32_t width = 640,
                                 std::uint32_t height = 360) {
  const std::uint32_t fps = 30;
  const std::uint32_t frames = static_cast<std::uint32_t>(kToneRecordingSeconds * fps);
  auto f = one_session_of_size(width, height, kToneRecordingSeconds);
  auto& s = f.meta.sessions[0];
  const std::uint64_t total = static_cast<std::uint64_t>(kToneRecordingSeconds * 48000);
  AudioTrackInfo mic;
  mic.kind = AudioKind::Microphone;
  mic.dir = s.dir + "/audio-mic";
  mic.sample_rate = 48000;
  mic.channels = 1;
  mic.frames = total;
  s.audio_tracks = {mic};
  f.write(folder);
  write_test_recording(folder / s.dir, width, height, fps, frames);
  const std::filesystem::path tone = folder / "tone.f32";
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" +
              std::to_string(kToneRecordingSeconds / 2) + " -f f32le -ac 1 '" + tone.string() + "'");
  std::error_code ec;
  const auto tone_bytes = read_text(tone);
  std::filesystem::remove(tone, ec);
  if (tone_bytes.size() < 48000 * 4) return false;
  std::string bytes(total * 4 - tone_bytes.size(), '\0');  // silence first
  bytes += tone_bytes;
  bytes.resize(total * 4, '\0');
  std::filesystem::create_directories(folder / mic.dir);
  write_text(folder / mic.dir / audio_chunk_file_name(0), bytes);
  return true;
}

}  // namespace palvoro::test
