#pragma once
// The sound threads of a take: the microphone and the computer's sound, each
// drained packet by packet into the session; a source that fails is retried
// every second and reported once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "recorder/src/audio_track.h"

namespace palvoro {

namespace platform::audio {
class CaptureClient;
}

// Lines for the person from the sound threads, taken by the session runner.
class AudioWarnings {
 public:
  // Also logged as "recorder: <text>".
  void push(std::string text);
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Where a block goes, with its capture time on the media clock.
using AudioSink = std::function<void(const AudioBlock& block, std::int64_t time)>;

struct SoundSource {
  AudioKind kind = AudioKind::Microphone;          // Microphone or System
  std::optional<std::string> microphone_id;        // none: the default microphone
  std::optional<std::uint32_t> app_process;        // one application's sound (and its children)
  std::string label;                               // "the microphone", "the computer's sound", ...
};

// Empties a capture's packet queue: every packet becomes one block of
// 48000 Hz stereo, stamped on the media clock. The frames handed on, or the
// error of the first failing call.
Result<std::uint64_t> drain_audio_packets(platform::audio::CaptureClient& capture, const AudioSink& sink);

// The body of a sound thread; returns when `stop` is set.
void audio_capture_thread(const SoundSource& source, const AudioSink& sink, const std::atomic<bool>& stop,
                          AudioWarnings& warnings);

}  // namespace palvoro
