/*
 * Loads narration clips as ready-to-mix sample buffers and adds them to output blocks. load_clip
 * reads a WAV file, converts the clip's times to sample positions and stretches the sound when its
 * rate is not 1; mix_block then sums the clips track by track, through a volume line where the
 * track has one. Decoded and stretched buffers sit in process-wide caches shared with the returned
 * sounds, until sweep_cache or forget_files drops them. The two cache locks are never held
 * together.
 */
#include "compositor/src/audio/narration_clips.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "compositor/src/audio/time_stretch.h"
#include "project/src/wav.h"

namespace palvoro::narration {
namespace {

using Stamp = std::optional<std::filesystem::file_time_type::rep>;

// The file's write time is part of the decoded key, so a changed file is read afresh. Stretched
// entries are keyed by the source buffer's address and also hold that buffer, because a freed
// address could be reused by another one and match the wrong entry.
struct Caches {
  std::mutex decoded_lock;
  std::map<std::pair<std::filesystem::path, Stamp>, Samples> decoded;
  std::mutex stretched_lock;
  // (source buffer, first sample, end sample, speed bits) -> (source, result)
  std::map<std::tuple<const void*, std::uint64_t, std::uint64_t, std::uint64_t>, std::pair<Samples, Samples>> stretched;
};

Caches& caches() {
  static Caches c;
  return c;
}

std::uint64_t to_count(double v) {
  // Zero, negative values and NaN all end here.
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void mix_one(const ClipSound& s, std::span<float> out, std::int64_t first) {
  if (!s.samples) return;
  const std::uint64_t n = s.samples->size();
  // Limits the clip to the samples that exist: offset 900 and length 300 in a buffer of 1000 leave
  // 100. An offset past the end leaves none.
  const std::uint64_t a = std::min(s.offset, n), b = std::min(sat_add(s.offset, s.length), n);
  const std::int64_t playable = static_cast<std::int64_t>(std::min<std::uint64_t>(b - a, std::numeric_limits<std::int64_t>::max() / 2));
  narration::mix_into(out, first, std::span<const float>(s.samples->data() + a, static_cast<std::size_t>(playable)),
                      s.start, s.gain);
}

}  // namespace

std::optional<ClipSound> load_clip(const AudioClip& clip, std::uint32_t rate) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(clip.file, ec);
  const Stamp stamp = ec ? Stamp{} : Stamp{written.time_since_epoch().count()};
  auto& c = caches();
  Samples decoded;
  {
    // The lock is released while the file is read, so other clips need not wait. Two threads may
    // then decode the same file; the later result replaces the entry and both buffers stay valid
    // for their holders.
    std::lock_guard lock(c.decoded_lock);
    if (auto it = c.decoded.find({clip.file, stamp}); it != c.decoded.end()) decoded = it->second;
  }
  if (!decoded) {
    auto read = read_wav_mono(clip.file, 48000);
    if (!read) {
      // A failed read is not cached, so the next call tries again.
      fmt::print(stderr, "voice cue: {}\n", read.error().to_string());
      return std::nullopt;
    }
    decoded = std::make_shared<const std::vector<float>>(std::move(*read));
    std::lock_guard lock(c.decoded_lock);
    c.decoded[{clip.file, stamp}] = decoded;
  }

  const double r = rate;
  // The part of the clip before output time 0 is cut off. With a start of -500 ms, a length of
  // 2000, rate 2, a file start of 1000 and 48000 Hz, 1500 ms remain (72000 samples), and the
  // source begins at 500 * 2 + 1000 = 2000 ms (96000 samples).
  const double clipped = std::max(-clip.output_start_ms, 0.0);
  ClipSound sound;
  sound.length = to_count(std::round(std::max(clip.length_ms - clipped, 0.0) / 1000.0 * r));
  sound.offset = to_count(std::round((clipped * clip.rate + std::max(clip.file_start_ms, 0.0)) / 1000.0 * r));
  const double start = std::round(std::max(clip.output_start_ms, 0.0) / 1000.0 * r);
  // Keeps the cast inside the signed range, and half the maximum leaves room for later additions.
  sound.start = start >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() / 2 : static_cast<std::int64_t>(start);
  sound.gain = clip.gain;
  sound.track = clip.track;

  // A rate of practically 1, or one that is not a positive finite number, uses the decoded buffer
  // directly.
  if (std::fabs(clip.rate - 1.0) > 1e-9 && std::isfinite(clip.rate) && clip.rate > 0) {
    const std::uint64_t n = decoded->size();
    const std::uint64_t s = std::min(sound.offset, n);
    // The length counts output samples, so the source span is the length times the rate: 72000 at
    // rate 2 reads 144000 samples, up to the end of the file.
    const std::uint64_t e = std::max(std::min(sat_add(sound.offset, to_count(std::round(static_cast<double>(sound.length) * clip.rate))), n), s);
    const auto key = std::tuple{static_cast<const void*>(decoded.get()), s, e, std::bit_cast<std::uint64_t>(clip.rate)};
    Samples stretched;
    {
      std::lock_guard lock(c.stretched_lock);
      if (auto it = c.stretched.find(key); it != c.stretched.end()) stretched = it->second.second;
    }
    if (!stretched) {
      std::vector<float> stereo(2 * (e - s));
      // The mono sound goes into both channels for the stretch, and the left one alone is kept
      // afterwards.
      for (std::uint64_t i = s; i < e; ++i) stereo[2 * (i - s)] = stereo[2 * (i - s) + 1] = (*decoded)[i];
      const auto changed = audio::time_stretch(stereo.data(), stereo.size(), clip.rate);
      std::vector<float> left(changed.size() / 2);
      for (std::size_t i = 0; i < left.size(); ++i) left[i] = changed[2 * i];
      stretched = std::make_shared<const std::vector<float>>(std::move(left));
      std::lock_guard lock(c.stretched_lock);
      c.stretched[key] = {decoded, stretched};
    }
    sound.samples = std::move(stretched);
    // The stretched buffer already begins at the clip's first sample.
    sound.offset = 0;
  } else {
    sound.samples = std::move(decoded);
  }
  return sound;
}

void mix_block(std::span<const ClipSound> sounds, std::span<const volume::OutputVolumeLine> lines,
               std::span<float> out, std::int64_t first) {
  for (const VolumeTrack track : {VolumeTrack::Narration, VolumeTrack::Voiceover}) {
    const bool any = std::any_of(sounds.begin(), sounds.end(), [&](const ClipSound& s) { return s.track == track && s.samples; });
    if (!any) continue;
    if (const auto* line = volume::line_for_track(lines, track)) {
      // The track is summed apart because the block may already hold other sound, which applying
      // the line to it directly would change too.
      std::vector<float> scratch(out.size(), 0.0f);
      for (const auto& s : sounds) {
        if (s.track == track) mix_one(s, scratch, first);
      }
      // A negative position would wrap to a huge one in the unsigned cast.
      line->line.apply(scratch, static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0)), 2);
      for (std::size_t i = 0; i < out.size(); ++i) out[i] += scratch[i];
    } else {
      for (const auto& s : sounds) {
        if (s.track == track) mix_one(s, out, first);
      }
    }
  }
}

void sweep_cache() {
  auto& c = caches();
  {
    std::lock_guard lock(c.stretched_lock);
    // A count of 1 means only the cache still holds the buffer. Stretched entries go first because
    // they hold their decoded source; dropping them lets the second pass release that source in
    // the same sweep.
    std::erase_if(c.stretched, [](const auto& e) { return e.second.second.use_count() == 1; });
  }
  std::lock_guard lock(c.decoded_lock);
  std::erase_if(c.decoded, [](const auto& e) { return e.second.use_count() == 1; });
}

void forget_files(std::span<const std::filesystem::path> paths) {
  auto& c = caches();
  std::vector<const void*> gone;
  {
    std::lock_guard lock(c.decoded_lock);
    std::erase_if(c.decoded, [&](const auto& e) {
      const bool match = std::any_of(paths.begin(), paths.end(), [&](const auto& p) { return p == e.first.first; });
      // The address serves only for comparison below and is never read through. Sounds already
      // handed out keep their buffers.
      if (match) gone.push_back(e.second.get());
      return match;
    });
  }
  std::lock_guard lock(c.stretched_lock);
  std::erase_if(c.stretched, [&](const auto& e) {
    return std::find(gone.begin(), gone.end(), std::get<0>(e.first)) != gone.end();
  });
}

}  // namespace palvoro::narration
