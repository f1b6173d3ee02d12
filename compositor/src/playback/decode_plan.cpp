/*
 * Holds the arithmetic behind decoding and caching, with no state kept between calls. An output
 * time is mapped to a source and one of its samples, and a sample back to its output time. A byte
 * budget, read from the environment or left at its default, is the measure for how far to read
 * ahead and which cached frames to give up.
 */
#include "compositor/src/playback/decode_plan.h"

#include "base/src/env.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace palvoro::playback {

// Order matters and times are compared exactly, so even a tiny shift makes the lists differ.
bool video_sources_equal(std::span<const VideoSource> a, std::span<const VideoSource> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const VideoSource& x = a[i];
    const VideoSource& y = b[i];
    if (x.start != y.start || x.timing != y.timing || x.rate != y.rate) return false;
    if (x.folder.compare(y.folder) != 0) return false;
    if (x.switch_time != y.switch_time) return false;
  }
  return true;
}

namespace {
std::int64_t saturating_ticks(double v) {
  if (std::isnan(v)) return 0;
  // Just inside the 64-bit range, since converting a double beyond it would be undefined.
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}
}  // namespace

// Finds the last sample presented at or before the time; samples must be sorted by presentation
// time. With a timescale of 1000 and samples at 0, 33 and 67, 0.05 s gives sample 1. Times before
// the first sample give 0, and so does an empty index, so callers must check the size.
std::size_t sample_at(const RecordingIndex& index, double session_seconds) {
  // The small addition keeps a product such as 32.9999999999 from being floored to the tick
  // before.
  const std::int64_t ticks = saturating_ticks(std::floor(index.timescale * session_seconds + 1e-6));
  const auto& s = index.samples;
  auto it = std::upper_bound(s.begin(), s.end(), ticks,
                             [](std::int64_t v, const IndexedSample& x) { return v < x.presentation_time; });
  if (it == s.begin()) return 0;
  return static_cast<std::size_t>(it - s.begin()) - 1;
}

std::optional<FrameKey> locate(std::span<const VideoSource> sources, std::span<const SharedIndex> indexes, double t) {
  // Searched from the back, so the latest source already started wins. If its index is not loaded
  // the answer is none, not a frame from an earlier source.
  for (std::size_t i = sources.size(); i-- > 0;) {
    if (sources[i].effective_start() <= t + 1e-9) {
      if (i >= indexes.size() || !indexes[i]) return std::nullopt;
      const double session = (t - sources[i].start) * sources[i].rate;
      return FrameKey{i, sample_at(*indexes[i], session)};
    }
  }
  return std::nullopt;
}

// The way back from a sample: start 10, rate 2 and a presentation time of 3 s give 11.5. An
// unknown sample falls back to the source's start.
double sample_time(const VideoSource& source, const RecordingIndex& index, std::size_t sample) {
  if (sample >= index.samples.size() || index.timescale == 0) return source.start;
  const double rate = source.rate > 0 ? source.rate : 1.0;
  return static_cast<double>(index.samples[sample].presentation_time) / index.timescale / rate + source.start;
}

// Accepts one leading plus and digits only; spaces, signs alone and overflowing numbers give none.
std::optional<std::uint64_t> parse_cache_megabytes(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap unnoticed.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

CacheBudget frame_cache_budget() {
  CacheBudget out{kDefaultFrameCacheBytes, 10};
  if (const char* env = env_value("PALVORO_FRAME_CACHE_MB", "HBRS_FRAME_CACHE_MB")) {
    // Text that does not parse leaves the default in place; 512 becomes 536,870,912 bytes.
    if (auto mb = parse_cache_megabytes(env)) {
      // Saturate rather than wrap for absurd values.
      out.bytes = *mb > (std::numeric_limits<std::uint64_t>::max() >> 20) ? std::numeric_limits<std::uint64_t>::max()
                                                                          : *mb << 20;
    }
  }
  return out;
}

// The window grows with speed, up to threefold, as far as the cache allows, but is not cut below
// the plain read-ahead. With a read-ahead of 30, rate 2 and room for 64 frames, 60 are wanted, 38
// fit, and 38 is returned. While the frame size is unknown the plain read-ahead is used.
std::size_t read_ahead_window(double rate, std::size_t read_ahead, std::uint64_t budget,
                              std::optional<std::uint64_t> cached_frame_bytes) {
  std::size_t fit = read_ahead;
  if (cached_frame_bytes) {
    const std::uint64_t frames = budget / std::max<std::uint64_t>(*cached_frame_bytes, 1);
    const std::uint64_t two_thirds = frames * 2 / 3;
    fit = two_thirds > 4 ? static_cast<std::size_t>(two_thirds - 4) : 0;
  }
  const double r = std::isnan(rate) ? 1.0 : std::min(rate, 3.0);
  const auto wanted = static_cast<std::size_t>(std::ceil(r * static_cast<double>(read_ahead)));
  return std::max(std::min(fit, wanted), read_ahead);
}

std::vector<FrameKey> frames_to_evict(std::span<const CachedFrame> frames, const EvictionView& view,
                                      std::uint64_t budget) {
  std::uint64_t total = 0;
  // Counting at least one byte per frame lets every removal lower the total.
  for (const CachedFrame& f : frames) total += std::max<std::uint64_t>(f.bytes, 1);
  std::vector<FrameKey> out;
  if (total <= budget) return out;

  // Removed first: the other frames by their cost, then the pictures the
  // playhead's frame blends, the held frame last.
  struct Ranked {
    int rank;  // 2 other, 1 blended, 0 held
    double cost;
    const CachedFrame* frame;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(frames.size());
  for (const CachedFrame& f : frames) {
    const double d = f.time - view.requested;
    double cost = std::abs(d);
    // While playing, a frame 0.1 s behind costs 0.4 and goes before one 0.3 s ahead.
    if (view.playing && d < 0) cost = -4 * d;
    // A frame close to the upcoming time is cheap to keep even when far from the playhead.
    if (view.playing && view.upcoming) cost = std::min(cost, std::abs(f.time - *view.upcoming));
    int rank = 2;
    if (view.held && *view.held == f.key) {
      // Ranked last, yet it too is given up if the budget is still exceeded.
      rank = 0;
      cost = 0;
    } else if (std::find(view.blend.begin(), view.blend.end(), f.key) != view.blend.end()) {
      rank = 1;
    }
    ranked.push_back({rank, cost, &f});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    // Total order of doubles, dearest-to-keep last.
    return std::strong_order(a.cost, b.cost) == std::strong_ordering::greater;
  });
  for (const Ranked& r : ranked) {
    if (total <= budget) break;
    out.push_back(r.frame->key);
    total -= std::max<std::uint64_t>(r.frame->bytes, 1);
  }
  return out;
}

}  // namespace palvoro::playback
