// The operations through which sound, camera and the session runner act on
// the running session's capture state.

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/src/fsutil.h"
#include "recorder/src/screen_capture.h"
#include "recording-format/src/folder.h"
#include "media/src/media_clock.h"
#include "base/src/log_print.h"

namespace palvoro {

void CaptureShared::add_audio(AudioKind kind, const AudioBlock& block, std::int64_t time) {
  std::lock_guard guard(lock);
  if (!state.session_runs()) return;
  if (kind == AudioKind::Microphone) {
    float peak = 0;
    for (float s : block.samples) {
      if (!std::isnan(s)) peak = std::max(peak, std::fabs(s));
    }
    status->mic_level_value.store(peak);
    status->tap.push(block.samples.data(), block.samples.size(), block.sample_rate, block.channels);
  }
  AudioTrackWriter* track = nullptr;
  for (auto& t : state.audio_tracks) {
    if (t.kind() == kind) track = &t;
  }
  if (track == nullptr) {
    auto created = AudioTrackWriter::create(folder, session_dir_name(state.session), kind, block.sample_rate,
                                            block.channels);
    if (!created) {
      state.stop_reason = created.error().to_string();
      return;
    }
    state.audio_tracks.push_back(std::move(*created));
    track = &state.audio_tracks.back();
  }
  const double seconds = static_cast<double>(time - *state.first_frame_time) * 1e-7;
  if (auto pushed = track->push(block, seconds); !pushed) state.stop_reason = pushed.error().to_string();
}

void CaptureShared::camera_stopped(const std::string& text) {
  palvoro::log::print("recorder: the camera stopped recording: %s\n", text.c_str());
  if (state.camera_failed) return;
  state.camera_failed = true;
  state.warnings.emplace_back(
      "The camera stopped recording, so the rest of this take has no camera. The screen keeps recording.");
}

void CaptureShared::add_camera_frame(CameraFrame frame) {
  std::unique_lock guard(lock);
  if (!state.session_runs() || state.camera_failed) return;
  const double offset = static_cast<double>(frame.time - *state.first_frame_time) * 1e-7;
  if (offset < 0) return;
  if (!state.camera) {
    const std::uint64_t session = state.session;
    const std::int64_t origin = *state.first_frame_time;
    SegmentWriterSettings settings;
    settings.folder = folder / session_dir_name(session) / std::string(kCameraFolder);
    settings.width = frame.width;
    settings.height = frame.height;
    settings.frame_rate = 30;
    settings.codec = VideoCodec::H264;
    settings.bit_rate = 6'000'000;
    settings.segment_seconds = segment_seconds;
    settings.drop_when_behind = true;
    guard.unlock();
    auto writer = SegmentWriter::start(settings, origin);
    guard.lock();
    if (state.session != session || !state.session_runs() || state.first_frame_time != origin || state.camera ||
        state.camera_failed) {
      return;  // the session moved on while the writer started
    }
    if (!writer) {
      camera_stopped(writer.error().to_string());
      return;
    }
    nlohmann::ordered_json format;
    format["width"] = frame.width;
    format["height"] = frame.height;
    format["startOffsetMs"] = 1000.0 * offset;
    (void)fsutil::write_atomic(settings.folder / std::string(kFormatFile), format.dump());
    state.camera = CameraWriter{std::move(*writer), frame.width, frame.height, offset};
  }
  if (frame.width != state.camera->width || frame.height != state.camera->height) return;
  if (auto pushed = state.camera->writer.push_frame(Nv12Frame{std::move(frame.bytes)}, frame.time); !pushed) {
    camera_stopped(pushed.error().to_string());
  }
}

void CaptureShared::report_camera_error(const std::string& text) {
  std::lock_guard guard(lock);
  if (state.running && state.first_frame_time) camera_stopped(text);
}

std::optional<std::uint64_t> CaptureShared::camera_frames_received() {
  std::lock_guard guard(lock);
  if (!state.running || !state.first_frame_time || state.camera_failed) return std::nullopt;
  if (!state.camera) return 0;
  return state.camera->writer.frames_sent() + state.camera->writer.frames_dropped();
}

void CaptureShared::warn_camera_silent() {
  std::lock_guard guard(lock);
  if (!state.running || state.camera_failed) return;
  state.warnings.emplace_back(
      "The camera stopped sending pictures. Is it unplugged or in use by another app? The screen keeps recording.");
}

std::vector<std::string> CaptureShared::take_warnings() {
  std::lock_guard guard(lock);
  return std::exchange(state.warnings, {});
}

std::optional<std::string> CaptureShared::poll_stop_reason() {
  std::lock_guard guard(lock);
  if (!state.stop_reason && state.screen_writer) {
    if (auto f = state.screen_writer->failure(); !f) state.stop_reason = f.error().to_string();
  }
  if (!state.camera_failed && state.camera) {
    if (auto f = state.camera->writer.failure(); !f) camera_stopped(f.error().to_string());
  }
  if (state.stop_reason) state.running = false;
  return std::exchange(state.stop_reason, std::nullopt);
}

bool CaptureShared::microphone_silent_once() {
  std::lock_guard guard(lock);
  if (state.silence_signalled) return false;
  for (const auto& t : state.audio_tracks) {
    if (t.kind() == AudioKind::Microphone && !t.signal_seen() &&
        t.frames_written() >= 2ull * t.sample_rate()) {
      state.silence_signalled = true;
      return true;
    }
  }
  return false;
}

FinishedCapture CaptureShared::take_for_finish() {
  std::lock_guard guard(lock);
  state.running = false;
  FinishedCapture out;
  out.first_frame_time = std::exchange(state.first_frame_time, std::nullopt);
  out.screen_writer = std::exchange(state.screen_writer, std::nullopt);
  out.camera = std::exchange(state.camera, std::nullopt);
  out.audio_tracks = std::exchange(state.audio_tracks, {});
  out.geometry_log = std::exchange(state.geometry_log, std::nullopt);
  out.stop_time = media_clock_now();
  return out;
}

}  // namespace palvoro
