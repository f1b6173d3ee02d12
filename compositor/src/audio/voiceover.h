#pragma once
// The voiceover microphone: the "voiceover input" thread drains the capture
// client's packets every 20 ms or so into mono samples, keeps the recording in
// step with the clock when the device drops audio (gaps filled with silence)
// and publishes the latest peak level for the meter.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "base/src/thread.h"
#include "platform/src/audio/audio_system.h"
#include "media/src/audio_capture.h"

namespace palvoro {

class VoiceoverInput {
 public:
  struct State {
    std::optional<double> start;  // clock seconds of the first sample
    bool previous_timed = false;
    double previous_end = 0;
    std::optional<double> last_update;
    std::vector<float> samples;  // mono at the capture rate
    double filled = 0;           // seconds of silence put into gaps
    float level = 0;             // peak of the latest block
  };
  struct Shared {
    std::mutex mutex;
    State state;
  };

  // Opens the microphone and starts the thread; returns once capture runs
  // (or with the error of opening or starting it).
  static Result<std::unique_ptr<VoiceoverInput>> start(const CaptureSource& source = capture_source::DefaultMicrophone{});
  ~VoiceoverInput();

  void stop();
  float level();
  double seconds();
  std::vector<float> samples();

  // Drains every packet the client has ready; returns the frames read.
  static Result<std::uint64_t> read_packets(platform::audio::CaptureClient& client, Shared& shared, double rate);
  // Adds one block of interleaved stereo samples; the caller holds the mutex.
  static void append_block(State& state, bool has_device_time, double device_time, double now, double rate,
                           std::span<const float> stereo);

  // Seconds on the steady clock (the capture clock's timebase).
  static double clock_now();

 private:
  VoiceoverInput() = default;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  Thread thread_;
};

}  // namespace palvoro
