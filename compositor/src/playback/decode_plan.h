#pragma once

// The bookkeeping of playback video decoding: which recorded session and
// sample a recording time falls on, how far ahead to decode, how big the
// frame cache may grow and which frames leave it first.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compositor/src/frames/recording_index.h"

namespace palvoro::playback {
using mp4::RecordingIndex;
using mp4::SharedIndex;
using mp4::IndexedSample;

// One recorded session's video as the player addresses it, in recording
// order. Recording time t maps to session time (t - start) x rate.
struct VideoSource {
  std::optional<double> switch_time;  // recording seconds
  std::filesystem::path folder;       // where init.mp4 and the segments lie
  std::uint8_t flags = 0;
  double start = 0;   // recording seconds at which the session begins
  double timing = 0;  // seconds
  double rate = 1;    // session seconds per recording second
  double effective_start() const { return switch_time ? *switch_time : start; }
};

// Same length and equal entries; the flag byte is not compared.
bool video_sources_equal(std::span<const VideoSource> a, std::span<const VideoSource> b);

struct FrameKey {
  std::size_t source = 0;
  std::size_t sample = 0;
  auto operator<=>(const FrameKey&) const = default;
};

// The sample under session time `session_seconds`: the last whose
// presentation time is at or before it, 0 when none.
std::size_t sample_at(const RecordingIndex& index, double session_seconds);

// The frame shown at recording time t, or none before every source.
std::optional<FrameKey> locate(std::span<const VideoSource> sources, std::span<const SharedIndex> indexes, double t);

// Recording time of one sample.
double sample_time(const VideoSource& source, const RecordingIndex& index, std::size_t sample);

// The frame cache's byte budget and the read-ahead count of the screen video.
struct CacheBudget {
  std::uint64_t bytes = 0;
  std::size_t read_ahead = 0;
};
inline constexpr std::uint64_t kDefaultFrameCacheBytes = 320ull << 20;
inline constexpr std::uint64_t kCameraFrameCacheBytes = 96ull << 20;
inline constexpr std::size_t kCameraReadAhead = 6;
// Reads PALVORO_FRAME_CACHE_MB (mebibytes; default 320).
CacheBudget frame_cache_budget();
// An unsigned decimal with an optional leading "+", or none.
std::optional<std::uint64_t> parse_cache_megabytes(std::string_view text);

// How many frames past the playhead to keep decoded while playing at `rate`:
// grows with the rate up to three times the configured count, limited to two
// thirds of what the budget holds at the size of a cached frame less four,
// never below the configured count.
std::size_t read_ahead_window(double rate, std::size_t read_ahead, std::uint64_t budget,
                              std::optional<std::uint64_t> cached_frame_bytes);

// A cached frame as eviction sees it.
struct CachedFrame {
  FrameKey key;
  double time = 0;          // recording seconds
  std::uint64_t bytes = 0;  // counted as at least 1
};
struct EvictionView {
  double requested = 0;
  bool playing = false;
  std::optional<double> upcoming;
  std::optional<FrameKey> held;
  // The pictures the frame at the playhead blends, the playhead's own among
  // them: removed after every other frame but the held one.
  std::vector<FrameKey> blend = {};
};
// Keys to drop, in order, so that the cache fits the budget: the dearest to
// keep last (the held frame and the pictures blended, then those near the playhead or the upcoming
// time); frames behind the playhead count four times their distance while
// playing. `frames` is in ascending key order.
std::vector<FrameKey> frames_to_evict(std::span<const CachedFrame> frames, const EvictionView& view,
                                      std::uint64_t budget);

}  // namespace palvoro::playback
