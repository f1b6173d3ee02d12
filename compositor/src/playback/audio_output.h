#pragma once
// The preview's sound output and the clock the player follows. Three
// threads: "audio prep" (the live mix's preparation worker) prepares the slow
// parts of the mix, "audio feed" mixes the plan into a ring of samples a block
// at a time, and "audio out" moves samples from the ring to the default sound
// output whenever it asks for more, stamping when they will be heard. The
// caller (the player, on its own thread) only starts, stops, reprograms and
// closes the output; it never touches the device.
//
// Sound is 48 kHz stereo floats; frame n plays at n / 48000 s of output time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "base/src/error.h"
#include "base/src/owned_thread.h"
#include "base/src/thread.h"
#include "compositor/src/soundtrack/live_mix.h"
#include "compositor/src/playback/audio_feed.h"
#include "compositor/src/playback/play_clock.h"

namespace palvoro::playback {

// Written by "audio out" after every device write.
struct OutputClock {
  std::uint64_t base = 0;     // frame number of the first frame of that write
  std::int64_t stamp = 0;     // media clock (100 ns) when it starts to sound; 0: none yet
  std::uint64_t written = 0;  // frames in that write
};

// How the output fared since it started; the playback benchmark reports it.
struct OutputStats {
  std::uint64_t writes = 0;          // device writes while playing
  std::uint64_t starved_frames = 0;  // frames of silence written while playing for want of sound
  std::uint64_t busy_writes = 0;     // writes made silent because the ring was busy
  std::uint64_t played_frames = 0;
};

class AudioOutput {
 public:
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Starts the preparation worker over a copy of the recording's sound, hands
  // it the plan, and starts the "audio feed" and "audio out" threads. Nothing
  // plays until `start_at`.
  static Result<std::unique_ptr<AudioOutput>> start(const RecordingAudio& audio, live::AudioPlan plan);

  // Plays from output time t: what was queued is dropped, and the call waits
  // (at most 100 ms) for the first 50 ms of sound.
  void start_at(double t);
  // Stops taking sound; the feed stops mixing.
  void stop();
  // Replaces the plan after an edit. Up to 0.25 s mixed from the old plan
  // still plays, so the sound stays continuous.
  void set_plan(live::AudioPlan plan);
  // Ends the threads and waits for them; also done on destruction.
  void close();

  // The playing position in seconds, or none when the output's clock cannot
  // be trusted (nothing written yet, or no device for more than 0.5 s).
  std::optional<double> position() const;
  // The same clock as the player's play clock reads it.
  player::AudioClock clock() const;

  bool playing() const { return playing_.load(); }
  bool device_active() const { return device_.active.load(); }
  OutputStats stats() const;
  // The preparation worker, for callers that wait until it has caught up.
  const live::LivePrep& prep() const { return *prep_; }

 private:
  AudioOutput() = default;
  void render_loop(const CancelFlag& quit);

  struct Device {
    std::atomic<double> latency{0.0};
    std::atomic<bool> active{false};
  };

  RecordingAudio audio_;
  std::unique_ptr<live::LivePrep> prep_;
  SampleRing ring_;
  FeedState feed_;
  mutable std::mutex clock_lock_;
  OutputClock clock_;
  std::atomic<bool> playing_{false};
  Device device_;
  std::atomic<std::uint64_t> floor_{0};
  mutable std::mutex stats_lock_;
  OutputStats stats_;
  Thread feed_thread_;
  OwnedThread out_thread_;
  bool closed_ = false;
};

}  // namespace palvoro::playback
