/*
 * Derives the playhead from a start instant and a start time, preferring the audio output's
 * reading when it is usable. play_from, hold_at and pause set that state under the mutex, and
 * current_time checks it in order: paused, held, sound, then wall clock. The sample count and the
 * cut search are free functions without state of their own; the caller keeps the adaptive count.
 */
#include "compositor/src/playback/play_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "project/src/timeline.h"

namespace palvoro::player {

namespace {
constexpr double kRate = 48000.0;
constexpr double kMaxLeadFrames = 12000.0;  // 0.25 s past what was written
constexpr double kNoDeviceSeconds = 0.5;
constexpr std::uint64_t kFastFrameNs = 6'666'800;
constexpr std::uint64_t kSlowFrameNs = 12'500'250;
constexpr double kCutLookaheadMs = 1500.0;
}  // namespace

double monotonic_seconds_of(std::int64_t counter, std::int64_t frequency) {
  if (frequency < 2) frequency = 1;
  return static_cast<double>(counter) / static_cast<double>(frequency);
}

double monotonic_seconds() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return monotonic_seconds_of(ns, 1'000'000'000);
}

PlayClock::PlayClock(Now now) : now_(std::move(now)) {}

PlayClock::PlayClock(PlayClock&& other) noexcept { *this = std::move(other); }

PlayClock& PlayClock::operator=(PlayClock&& other) noexcept {
  if (this == &other) return *this;
  // Both mutexes are taken together, so two clocks assigned to each other at once cannot deadlock.
  // Each object keeps its own mutex.
  std::scoped_lock lock(mutex_, other.mutex_);
  now_ = std::move(other.now_);
  clock_start_ = other.clock_start_;
  start_time_ = other.start_time_;
  held_ = other.held_;
  return *this;
}

void PlayClock::play_from(double t) {
  std::lock_guard lock(mutex_);
  clock_start_ = now_();
  start_time_ = t;
  held_ = false;
}

void PlayClock::hold_at(double t) {
  std::lock_guard lock(mutex_);
  clock_start_ = now_();
  start_time_ = t;
  held_ = true;
}

void PlayClock::pause() {
  std::lock_guard lock(mutex_);
  clock_start_.reset();
  held_ = false;
}

bool PlayClock::playing() const {
  std::lock_guard lock(mutex_);
  return clock_start_.has_value();
}

bool PlayClock::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::optional<double> audio_clock_time(const AudioClock& audio) {
  if (!audio.stamp) return std::nullopt;
  const double since = static_cast<double>(audio.now - *audio.stamp) * 1e-7;
  // With no active device the stamp still counts for half a second; after that the caller falls
  // back to the wall clock.
  if (!audio.device_active && since > kNoDeviceSeconds) return std::nullopt;
  // Latency delays what is heard: 0.1 s after the stamp with 0.02 s latency gives 3840 frames, so
  // a base of 48000 reads as 1.08 s.
  const double heard = (since - audio.latency_seconds) * kRate;
  const double limit = audio.written_frames + kMaxLeadFrames;
  double ahead = std::min(heard, limit);
  if (std::isnan(ahead)) ahead = heard;
  double position = audio.base_frames + ahead;
  if (std::isnan(position)) position = audio.floor_frames;
  // The floor keeps the playhead from falling before the last start while latency still outweighs
  // the elapsed time.
  return std::max(position, audio.floor_frames) / kRate;
}

PlayheadTime PlayClock::current_time(const AudioClock* audio) const {
  std::lock_guard lock(mutex_);
  if (!clock_start_) return {false, 0};
  // Held, the sound waits too.
  if (held_) return {true, start_time_};
  const double wall = start_time_ + (now_() - *clock_start_);
  if (audio) {
    if (auto t = audio_clock_time(*audio)) return {true, *t};
  }
  return {true, wall};
}

PlayheadTime PlayClock::time_at_instant(double q, const AudioClock* audio) const {
  PlayheadTime now = current_time(audio);
  if (!now.playing || held()) return now;
  now.seconds -= now_() - q;
  return now;
}

std::uint32_t frame_samples(std::uint32_t& count, std::uint32_t cap, bool playing, std::uint64_t gpu_frame_ns) {
  cap = std::max<std::uint32_t>(cap, 1);
  // Returns before touching `count`, so the paused adaptation resumes where it left off.
  if (playing) return std::min(cap, kPlayingSamples);
  std::uint32_t next = count;
  // Times between the two limits leave the count alone, so it does not swing every frame. Slow
  // frames lower it only from 3 upwards, never below 2.
  if (gpu_frame_ns <= kSlowFrameNs || count < 3) {
    if (gpu_frame_ns < kFastFrameNs && count < cap) next = count + 1;
  } else {
    next = count - 1;
  }
  count = std::min(next, cap);
  return count;
}

ComingCut coming_cut(std::span<const PlacedSlice> placed, double t) {
  ComingCut out;
  const double t_ms = t * 1000.0;
  for (const PlacedSlice& p : placed) {
    if (p.start_ms <= t_ms && t_ms < p.end_ms()) {
      // A time scale of 0.5 gives rate 2.
      if (p.slice.time_scale > 0) out.rate = 1.0 / p.slice.time_scale;
      break;
    }
  }
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const PlacedSlice& p = placed[i];
    if (p.start_ms <= t_ms) continue;
    // Stopping here relies on slices in ascending start order.
    if (p.start_ms > t_ms + kCutLookaheadMs) break;
    if (timeline::is_cut_between(placed[i - 1], p)) {
      out.at = p.start_ms / 1000.0;
      break;
    }
  }
  return out;
}

}  // namespace palvoro::player
