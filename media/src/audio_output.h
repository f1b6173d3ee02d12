#pragma once
// Sound output on the default output device: 32-bit float stereo at 48000 Hz
// with a 40 ms buffer for low latency, event driven. Callers write frames
// through the render client the stream holds.

#include <cstdint>
#include <memory>
#include <optional>

#include "base/src/error.h"
#include "platform/src/audio/audio_system.h"
#include "media/src/audio_capture.h"

namespace palvoro {

class AudioOutput {
 public:
  AudioOutput(AudioOutput&&) noexcept = default;
  AudioOutput& operator=(AudioOutput&&) noexcept = default;
  ~AudioOutput();

  // Opens the default output; it is not started.
  static Result<AudioOutput> open();

  // Failure context "starting the sound output".
  Status start();
  // Stops the stream; a failure is ignored.
  void stop();
  // Waits for the event up to `ms`; true when it was signalled.
  bool wait(uint32_t ms);
  // Frames queued and not yet played.
  Result<uint32_t> padding();
  bool default_device_changed();

  double latency_seconds() const { return latency_seconds_; }
  uint32_t buffer_frames() const { return buffer_frames_; }
  platform::audio::RenderClient& render_client() { return *render_; }

 private:
  AudioOutput() = default;

  std::optional<DefaultDeviceWatch> watch_;
  std::unique_ptr<platform::audio::AudioClient> client_;
  std::unique_ptr<platform::audio::RenderClient> render_;
  std::shared_ptr<platform::audio::Event> event_;
  double latency_seconds_ = 0;
  uint32_t buffer_frames_ = 0;
};

}  // namespace palvoro
