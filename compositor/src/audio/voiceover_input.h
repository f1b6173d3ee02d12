#pragma once
// The microphone while the person records a voiceover: a capture thread
// appends the sound to a shared state, the editor asks every frame how loud
// it is, whether it stalled and when it started, and takes everything when
// the take ends.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "base/src/owned_thread.h"

namespace palvoro::voiceover {

inline constexpr double kLevelFreshS = 0.25;
inline constexpr double kStallAfterFirstS = 0.75;
inline constexpr double kStallBeforeFirstS = 1.5;
inline constexpr double kGapThresholdS = 0.03;
inline constexpr double kMaxGapS = 60.0;

// Times are seconds of the media clock.
struct VoiceoverState {
  std::optional<double> anchor;  // capture time of the first sample
  bool had_device_time = false;
  double next_device_time = 0;
  bool updated = false;
  double last_update = 0;
  std::vector<float> samples;  // mono 48 kHz
  double filled_gap = 0;
  float level = 0;

  // Adds a buffer of interleaved stereo frames captured at `device_time`
  // (none when the device gives no time); gaps in the device's stream become
  // silence.
  void append(const float* stereo, std::size_t frames, std::optional<double> device_time, double now);
  float level_at(double now) const;
  // `start` is when the input started.
  bool stalled_at(double now, double start) const;
};

struct Take {
  std::optional<double> anchor;
  std::vector<float> samples;
  double filled_gap = 0;
};

class VoiceoverInput {
 public:
  VoiceoverInput(VoiceoverInput&&) noexcept = default;
  VoiceoverInput& operator=(VoiceoverInput&&) noexcept = default;
  ~VoiceoverInput() = default;

  // Returns once the default microphone runs. Errors: "starting the
  // microphone: ..." and "the microphone stopped before it started".
  static Result<VoiceoverInput> start();

  float level() const;
  bool is_stalled() const;
  std::optional<double> status() const;  // the anchor
  double seconds() const;
  // Ends the capture and hands over what was recorded.
  Take stop() &&;

 private:
  VoiceoverInput() = default;
  struct Shared {
    std::mutex lock;
    VoiceoverState state;
  };
  std::shared_ptr<Shared> shared_;
  OwnedThread thread_;
  double start_instant_ = 0;
};

}  // namespace palvoro::voiceover
