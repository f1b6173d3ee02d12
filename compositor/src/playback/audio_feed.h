#pragma once
// The preview's sound, a block at a time: the "audio feed" thread keeps a
// quarter of a second of finished sound queued ahead of the output. Each
// block of 2400 frames (50 ms) is the live voice mix with click sounds and
// music added, the master volume and the loudness-normalisation gain applied
// and the peaks softened. A block made for a position that a seek has
// overtaken is thrown away.
//
// Positions are output frames at 48 kHz; sound is interleaved stereo floats.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/src/condition.h"
#include "base/src/error.h"
#include "compositor/src/soundtrack/live_mix.h"

namespace palvoro::playback {

inline constexpr std::uint32_t kOutputRate = 48000;
inline constexpr std::size_t kFeedBlockFrames = 2400;  // 50 ms
inline constexpr std::size_t kRingLeadSamples = 24000;  // 0.25 s of stereo

// Finished sound waiting for the output thread, oldest first.
struct SampleRing {
  std::mutex lock;
  std::deque<float> samples;
  std::uint64_t next_frame = 0;  // the output frame of the oldest sample
  std::uint64_t end_frame() const { return next_frame + samples.size() / 2; }
};

// What the feed mixes and where; shared with the owner behind `lock`.
struct FeedState {
  std::mutex lock;
  Condition wake{"audio feed: wake"};
  std::shared_ptr<const live::AudioPlan> plan;
  double end = 0;  // output seconds after which only silence is made
  std::uint64_t position = 0;
  bool active = false;
  bool quit = false;
};

// What one feed keeps from block to block: the live mix's clean-up chains
// and the two ducking curves (music, clicks).
struct BlockMixCache {
  live::LiveMixState live;
  live::DuckingMemo ducking;
};

// The preparation worker's latest results.
using SnapshotSource = std::function<live::SnapshotPtr()>;

// Normalisation gain in dB: target minus the voice's measured loudness,
// within ±30 dB; 0 when normalisation is off or nothing is measured.
double normalisation_gain_db(const AudioStyle& style, const live::LiveMixSnapshot& snapshot);

// The music's level against the voice: the measured voice (else the target)
// plus the music volume in dB, less the music's own loudness; 1 when the
// music's loudness is unknown.
float music_level(const MusicSettings& music, const AudioStyle& style, const live::LiveMixSnapshot& snapshot);

// Samples above 0.9 in size bend toward 1 and never reach past it.
float soft_clip(float x);

// One finished block of exactly `frames` frames from output frame `first`.
Result<std::vector<float>> mix_block(BlockMixCache& cache, const RecordingAudio& audio,
                                     std::span<const AudioKind> kinds, const live::AudioPlan& plan,
                                     const live::LiveMixSnapshot& snapshot, std::uint64_t first, std::size_t frames);

// The body of the "audio feed" thread; returns once `quit` is set.
void audio_feed_thread(const RecordingAudio& audio, FeedState& feed, SampleRing& ring, const SnapshotSource& snapshot);

}  // namespace palvoro::playback
