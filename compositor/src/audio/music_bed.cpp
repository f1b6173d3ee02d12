/*
 * Turns a list of song files into one continuous music track and adds it to a soundtrack.
 * MusicBed::prepare loads the songs, places them on one timeline through Playlist::make and fixes
 * an overall gain from the measured loudness; mix_into then reads that timeline frame by frame and
 * applies the fades. The layout and the readers share the same overlap rule, so playlist_layout,
 * frame, loop_period and looped_frame have to change together. duck_gains stands apart: it turns a
 * level envelope into gains for the music.
 */
#include "compositor/src/audio/music_bed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <ebur128.h>
#include <fmt/format.h>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/audio/resample.h"
#include "compositor/src/audio/song.h"
#include "compositor/src/style/audio.h"

namespace palvoro::music {
namespace {

constexpr std::size_t kMeterBlock = 16384;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Integrated loudness of frames [0, count) of `frame_at`, fed in blocks; none
// when the meter fails or the value is not finite.
template <class FrameAt>
std::optional<double> integrated_loudness(std::uint64_t count, FrameAt&& frame_at) {
  // ebur128 counts frames, not floats, so n is passed as it is while the block holds 2 * n values.
  // With count 0 nothing is fed, the meter reports minus infinity and the finite check below turns
  // that into none.
  ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_I);
  if (!st) return std::nullopt;
  std::vector<float> block(2 * kMeterBlock);
  bool fed = true;
  for (std::uint64_t pos = 0; pos < count && fed;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kMeterBlock, count - pos));
    for (std::size_t j = 0; j < n; ++j) {
      const auto [l, r] = frame_at(pos + j);
      block[2 * j] = l;
      block[2 * j + 1] = r;
    }
    fed = ebur128_add_frames_float(st, block.data(), n) == EBUR128_SUCCESS;
    pos += n;
  }
  double value = 0;
  // A failed feed skips the query but still reaches ebur128_destroy, which releases the state.
  const bool ok = fed && ebur128_loudness_global(st, &value) == EBUR128_SUCCESS;
  ebur128_destroy(&st);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::uint64_t ms_to_frames(double ms) {
  // Written as a negated test so that NaN also ends here.
  if (!(ms > 0)) return 0;
  const double frames = std::trunc(ms / 1000.0 * 48000.0);
  // The literal becomes 2^64 as a double; from there on the cast to 64 bits would be undefined.
  if (frames >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(frames);
}

std::shared_ptr<const Song> Song::make(std::vector<float> samples) {
  return std::make_shared<const Song>(std::move(samples));
}

std::optional<double> Song::loudness() const {
  // Concurrent callers wait here until the first has measured. A result of none is kept as well,
  // so a silent song is not measured again.
  std::call_once(measured_, [&] {
    loudness_ = integrated_loudness(frames(), [&](std::uint64_t i) {
      return std::pair{samples_[2 * i], samples_[2 * i + 1]};
    });
  });
  return loudness_;
}

Result<SongPtr> load_song(const std::filesystem::path& path) {
  auto decoded = decode_song(path);
  if (!decoded) return fail(std::move(decoded.error()));
  return Song::make(trim_silence(*decoded));
}

PlaylistLayout playlist_layout(std::span<const std::uint64_t> lengths, std::uint64_t crossfade) {
  PlaylistLayout out;
  out.count = lengths.size();
  if (lengths.empty()) return out;
  out.starts.push_back(0);
  out.overlaps.push_back(0);
  std::uint64_t end = lengths[0];
  for (std::size_t i = 1; i < lengths.size(); ++i) {
    // With lengths 300 and 90 and a crossfade of 50 the overlap is min(100, 50, 30) = 30, so the
    // second song starts at 270 and the total is 360. The limit of a third keeps a song's fade-in
    // clear of its fade-out, so no more than two songs sound at once, which Playlist::frame relies
    // on.
    const std::uint64_t overlap = std::min({lengths[i - 1] / 3, crossfade, lengths[i] / 3});
    out.overlaps.push_back(overlap);
    out.starts.push_back(end - overlap);
    end = saturating_add(end, lengths[i] - overlap);
  }
  out.total = end;
  return out;
}

std::uint64_t loop_period(std::uint64_t total, std::uint64_t crossfade) {
  const std::uint64_t p = total - std::min(total / 3, crossfade);
  // Only an empty playlist gives 0 here; 1 keeps the result usable as a divisor.
  return p == 0 ? 1 : p;
}

std::shared_ptr<const Playlist> Playlist::make(std::vector<SongPtr> songs, std::uint64_t crossfade) {
  auto list = std::make_shared<Playlist>();
  std::vector<std::uint64_t> lengths;
  for (const auto& s : songs) lengths.push_back(s->frames());
  auto layout = playlist_layout(lengths, crossfade);
  list->starts = std::move(layout.starts);
  list->overlaps = std::move(layout.overlaps);
  list->total = layout.total;
  // Read before the loop, which moves songs[0] away. A single song needs no reference and is not
  // measured here.
  const std::optional<double> reference = songs.size() >= 2 ? songs[0]->loudness() : std::nullopt;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    float gain = 1.0f;
    if (i > 0 && reference) {
      if (const auto own = songs[i]->loudness()) {
        // A reference of -16 LUFS and a song at -20 give +4 dB, a factor of about 1.585. When
        // either value is missing the gain stays 1.
        const double c = std::clamp(*reference - *own, -12.0, 12.0);
        gain = static_cast<float>(std::pow(10.0, c / 20.0));
      }
    }
    list->entries.push_back({std::move(songs[i]), gain});
  }
  return list;
}

std::pair<float, float> Playlist::frame(std::uint64_t n) const {
  // The last song whose start is at or before n.
  const auto it = std::upper_bound(starts.begin(), starts.end(), n);
  // An empty playlist has no starts and ends here, before the index below would wrap. When an
  // empty song shares its start with the next one, upper_bound picks the later song.
  if (it == starts.begin()) return {0.0f, 0.0f};
  const std::size_t b = static_cast<std::size_t>(it - starts.begin()) - 1;
  const std::uint64_t d = n - starts[b];
  const Song& song = *entries[b].song;
  if (d >= song.frames()) return {0.0f, 0.0f};
  const float g = entries[b].gain;
  const float l = song.samples()[2 * d], r = song.samples()[2 * d + 1];
  if (d < overlaps[b] && b > 0) {
    // Equal-power crossfade: cos and sin keep the sum of the squared weights at 1. At d = 0 the
    // previous song is at full weight and the new one silent, so the join begins without a jump.
    const float theta = static_cast<float>(static_cast<double>(d) / static_cast<double>(overlaps[b])) * kHalfPi;
    const Song& prev = *entries[b - 1].song;
    const std::uint64_t pd = n - starts[b - 1];
    float pl = 0, pr = 0;
    if (pd < prev.frames()) {
      pl = prev.samples()[2 * pd];
      pr = prev.samples()[2 * pd + 1];
    }
    const float pg = entries[b - 1].gain, c = std::cos(theta), s = std::sin(theta);
    return {pl * c * pg + l * s * g, pr * c * pg + r * s * g};
  }
  return {l * g, r * g};
}

std::pair<float, float> Playlist::looped_frame(std::uint64_t n, std::uint64_t crossfade) const {
  if (total == 0) return {0.0f, 0.0f};
  const std::uint64_t x = std::min(total / 3, crossfade);
  // Same rule as loop_period; the two have to agree.
  const std::uint64_t p = total - x == 0 ? 1 : total - x;
  // The first pass has no earlier tail to blend with, so it starts at full weight.
  if (n < p) return frame(n);
  const std::uint64_t r = n % p;
  if (r < x) {
    const float theta = static_cast<float>(static_cast<double>(r) / static_cast<double>(x)) * kHalfPi;
    const auto [al, ar] = frame(r);
    // The tail left over after the period plays under the new start. With a total of 900 and a
    // crossfade of 100 the period is 800, so n = 850 mixes frames 50 and 850 at 0.707 each. At r =
    // 0 only frame 800 sounds, continuing from 799.
    const auto [bl, br] = frame(p + r);
    const float s = std::sin(theta), c = std::cos(theta);
    return {al * s + bl * c, ar * s + br * c};
  }
  return frame(r);
}

std::optional<double> bed_loudness(const MusicSettings& settings, const Playlist& playlist, std::uint64_t frames) {
  const std::uint64_t crossfade = ms_to_frames(std::max(settings.loop_crossfade_ms, 0.0));
  auto heard = [&](std::uint64_t i) {
    return settings.repeat ? playlist.looped_frame(i, crossfade) : playlist.frame(i);
  };
  // The music is measured only as far as it is heard, at most one playlist long. A short range
  // that falls in a silent intro gives none and leads to the second measurement.
  if (auto first = integrated_loudness(std::min(frames, playlist.total), heard)) return first;
  return integrated_loudness(playlist.total, heard);
}

Result<MusicBed> MusicBed::prepare(const MusicSettings& settings, std::uint64_t frames, double reference_lufs) {
  std::vector<SongPtr> loaded;
  std::optional<Error> first_error;
  for (const auto& path : songs(settings)) {
    if (path.empty()) continue;
    auto song = load_song(path);
    if (song) {
      loaded.push_back(std::move(*song));
      continue;
    }
    // Has to print before the next line moves the error away.
    fmt::print(stderr, "compositor: warning: song left out of the music: {}\n", song.error().to_string());
    if (!first_error) first_error = std::move(song.error());
  }
  if (loaded.empty()) {
    if (first_error) return fail(std::move(*first_error));
    return fail("no music file");
  }
  MusicBed bed;
  bed.loop_crossfade = ms_to_frames(std::max(settings.loop_crossfade_ms, 0.0));
  bed.playlist = Playlist::make(std::move(loaded), bed.loop_crossfade);
  if (const auto m = bed_loudness(settings, *bed.playlist, frames)) {
    // The volume acts as an offset in dB: 0.25 is about -12 dB, so a reference of -16 LUFS aims at
    // -28, and music measured at -14 gets -14 dB, a factor of about 0.2. The floor of 0.0001 (-80
    // dB) keeps log10 finite at volume 0.
    const double level = reference_lufs + 20.0 * std::log10(std::max(settings.volume, 0.0001));
    bed.gain = static_cast<float>(std::pow(10.0, (level - *m) / 20.0));
  }
  bed.fade_in = ms_to_frames(settings.fade_in_ms);
  bed.fade_out = ms_to_frames(settings.fade_out_ms);
  bed.repeat = settings.repeat;
  return bed;
}

void MusicBed::mix_into(float* buffer, std::size_t length, std::uint64_t first, std::uint64_t range_start,
                        std::uint64_t range_end, const GainProvider* provider) const {
  if (!playlist) return;
  const std::uint64_t total = playlist->total;
  const std::uint64_t m = range_end > range_start ? range_end - range_start : 0;
  // Each fade takes at most a quarter of the range, so the two never meet and at least half of it
  // plays at full level.
  const std::uint64_t fi = std::min(fade_in, m / 4);
  const std::uint64_t fo = std::min(fade_out, m / 4);
  const std::uint64_t fe = std::min(total / 4, fade_out);
  const std::size_t frames = length / 2;
  for (std::size_t j = 0; j < frames; ++j) {
    // Music position and gains follow the absolute output frame, so consecutive buffers join
    // without a seam. The music also runs from output frame 0, not from range_start: a range
    // beginning at 48000 enters one second into the playlist.
    const std::uint64_t i = first + j;
    if (i < range_start || i >= range_end) continue;
    if (i >= total && !repeat) continue;
    const std::uint64_t c = i - range_start;
    double g = c < fi ? std::sin(static_cast<double>(c) / static_cast<double>(fi) * std::numbers::pi / 2) : 1.0;
    // Frames left after this one, so the last frame of the range has r = 0 and is silent. The test
    // against fo also avoids a division by zero when there is no fade.
    const std::uint64_t r = m > c ? m - (c + 1) : 0;
    if (r < fo) g *= std::sin(static_cast<double>(r) / static_cast<double>(fo) * std::numbers::pi / 2);
    float f = static_cast<float>(g) * gain;
    if (provider && *provider) f *= (*provider)(i);
    std::pair<float, float> s;
    if (repeat) {
      s = playlist->looped_frame(i, loop_crossfade);
    } else {
      s = playlist->frame(i);
      // Without repeat the playlist's own end fades out too, on top of the range's fade when both
      // fall together.
      const std::uint64_t q = total > i ? total - (i + 1) : 0;
      if (q < fe) f *= static_cast<float>(std::sin(static_cast<double>(q) / static_cast<double>(fe) * std::numbers::pi / 2));
    }
    buffer[2 * j] += f * s.first;
    buffer[2 * j + 1] += f * s.second;
  }
}

std::vector<double> duck_gains(std::span<const double> levels, double depth_db) {
  const std::size_t n = levels.size();
  if (n == 0) return {};
  std::vector<double> sorted(levels.begin(), levels.end());
  std::sort(sorted.begin(), sorted.end(), [](double a, double b) {
    // NaN levels sort last so that they cannot break the ordering.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  // The threshold adapts to the envelope. Levels of -20 (p95) and -60 (p15) give -40, while a
  // noisier -20 and -30 give the midpoint -25. It stays at least 3 dB under p95 unless the floor
  // of -55 lifts it.
  const double p95 = sorted[n * 95 / 100], p15 = sorted[n * 15 / 100];
  // fmin/fmax keep the other operand when one is NaN.
  const double h = std::fmax(std::fmin(std::fmin(std::fmax(p95 - 20.0, p15 + 6.0), (p95 + p15) * 0.5), p95 - 3.0), -55.0);
  // prefix[k] = active steps before k.
  std::vector<std::size_t> prefix(n + 1, 0);
  // A NaN level compares false and counts as inactive.
  for (std::size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + (levels[k] > h ? 1 : 0);
  std::vector<double> gains(n);
  double s = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t lo = k >= 30 ? k - 30 : 0, hi = std::min(k + 15, n - 1);
    // The prefix difference counts the active steps in [lo, hi] without walking the window, so one
    // active step anywhere in it is enough to duck.
    const double t = prefix[hi + 1] - prefix[lo] > 0 ? 1.0 : 0.0;
    // One-pole factors per 10 ms step: exp(-10/80) while s rises and exp(-10/600) while it falls.
    const double a = t > s ? 0.8824969025845955 : 0.9834714538216175;
    s = t + (s - t) * a;
    // The smoothing runs in dB, and a negative depth_db lowers the music: -12 with s at 1 gives
    // about 0.25.
    gains[k] = std::pow(10.0, depth_db * s / 20.0);
  }
  return gains;
}

}  // namespace palvoro::music
