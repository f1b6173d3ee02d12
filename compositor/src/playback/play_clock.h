#pragma once

// The preview player's clock: where the playhead is while playing, how video
// follows the sound actually heard, how many motion-blur samples a frame can
// afford, and which cut is coming so the decoders can prepare for it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

namespace palvoro {
struct PlacedSlice;
}

namespace palvoro::player {

// Seconds of a monotonic counter (the performance counter divided by its
// frequency; a frequency below 2 counts as 1).
double monotonic_seconds();
double monotonic_seconds_of(std::int64_t counter, std::int64_t frequency);

// What the audio output publishes about its clock at one moment. Media clock
// values are in 100 ns units; frames are 48,000 Hz output frames.
struct AudioClock {
  std::optional<std::int64_t> stamp;  // set by the first buffer after a start
  std::int64_t now = 0;               // media clock when read
  bool device_active = false;
  double base_frames = 0;      // output frame heard at the stamp
  double written_frames = 0;   // frames written with that stamp
  double latency_seconds = 0;  // device latency
  double floor_frames = 0;     // start frame of the last start
};

struct PlayheadTime {
  bool playing = false;
  double seconds = 0;  // meaningless while paused
};

// Paused (no start instant), playing from `start_time` at `clock_start`, or
// playing but held at `start_time` (a first frame waiting for what it needs
// before anything moves). The window reads it while the preview's worker
// starts and holds it.
class PlayClock {
 public:
  using Now = std::function<double()>;
  explicit PlayClock(Now now = monotonic_seconds);
  PlayClock(PlayClock&& other) noexcept;
  PlayClock& operator=(PlayClock&& other) noexcept;

  void play_from(double t);
  // Playing, the playhead staying at t until the next start or pause.
  void hold_at(double t);
  void pause();
  bool playing() const;
  bool held() const;

  // The instant now on the clock it was made with (seconds).
  double now() const { return now_(); }
  // The playhead now; with sound, the time actually being heard.
  PlayheadTime current_time(const AudioClock* audio = nullptr) const;
  // The playhead at the earlier monotonic instant q.
  PlayheadTime time_at_instant(double q, const AudioClock* audio = nullptr) const;

 private:
  Now now_;
  mutable std::mutex mutex_;
  std::optional<double> clock_start_;
  double start_time_ = 0;
  bool held_ = false;
};

// The output time that an audio clock reading stands for, or none when the
// wall clock should be used instead.
std::optional<double> audio_clock_time(const AudioClock& audio);

// The most motion-blur samples a frame of a playing preview takes: it has
// to keep pace with the clock.
inline constexpr std::uint32_t kPlayingSamples = 2;

// Motion-blur samples for one preview frame. `count` is the adaptive count
// kept while paused (updated here), `cap` the style's preview sample count and
// `gpu_frame_ns` the GPU time of the last composed frame.
std::uint32_t frame_samples(std::uint32_t& count, std::uint32_t cap, bool playing, std::uint64_t gpu_frame_ns);

// A cut within the next 1.5 s of playing at t (seconds), and the playback
// rate of the slice under t.
struct ComingCut {
  std::optional<double> at;  // output seconds
  double rate = 1;
};
ComingCut coming_cut(std::span<const PlacedSlice> placed, double t);

}  // namespace palvoro::player
