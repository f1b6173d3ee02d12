#pragma once
// The background music of a project: its songs joined end to end with
// crossfades and evened in loudness, levelled against the voice, and mixed
// into a soundtrack with fades, loop crossfades and an optional per-frame gain
// (ducking under the voice, the music's volume line). Sound is interleaved
// stereo 32-bit floats at 48 kHz; positions are output frames.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/src/error.h"

namespace palvoro {
struct MusicSettings;
}

namespace palvoro::music {

// One decoded song (silent ends trimmed), shared read-only between playlists
// and threads. Its loudness is measured once, on first use.
class Song {
 public:
  explicit Song(std::vector<float> samples) : samples_(std::move(samples)) {}
  static std::shared_ptr<const Song> make(std::vector<float> samples);

  const std::vector<float>& samples() const { return samples_; }
  std::uint64_t frames() const { return samples_.size() / 2; }
  // Integrated loudness in LUFS; none when it cannot be measured or is not a
  // finite number (silence).
  std::optional<double> loudness() const;

 private:
  std::vector<float> samples_;
  mutable std::once_flag measured_;
  mutable std::optional<double> loudness_;
};
using SongPtr = std::shared_ptr<const Song>;

// Decodes, trims the silent ends and wraps the samples.
Result<SongPtr> load_song(const std::filesystem::path& path);

struct PlaylistLayout {
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> overlaps;  // frames each song crossfades in over the previous one
  std::size_t count = 0;
  std::uint64_t total = 0;  // the frame after the end of the last song
};

// Every join overlaps by at most a third of either neighbour.
PlaylistLayout playlist_layout(std::span<const std::uint64_t> lengths, std::uint64_t crossfade);

// The frame at which a repeating playlist of `total` frames starts again.
std::uint64_t loop_period(std::uint64_t total, std::uint64_t crossfade);

struct Playlist {
  struct Entry {
    SongPtr song;
    float gain = 1.0f;
  };
  std::vector<Entry> entries;
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> overlaps;
  std::uint64_t total = 0;

  // Songs after the first are brought to the first one's loudness, by at
  // most 12 dB either way.
  static std::shared_ptr<const Playlist> make(std::vector<SongPtr> songs, std::uint64_t crossfade);

  // The playlist's (left, right) at frame n; silence past the end.
  std::pair<float, float> frame(std::uint64_t n) const;
  // The frame of the playlist repeating with a loop crossfade.
  std::pair<float, float> looped_frame(std::uint64_t n, std::uint64_t crossfade) const;
};
using PlaylistPtr = std::shared_ptr<const Playlist>;

// A gain factor for an absolute output frame.
using GainProvider = std::function<float(std::uint64_t)>;

struct MusicBed {
  PlaylistPtr playlist;
  std::uint64_t loop_crossfade = 0;
  std::uint64_t fade_in = 0;
  std::uint64_t fade_out = 0;
  float gain = 1.0f;
  bool repeat = false;

  // Loads the settings' songs (one that fails is left out with a warning
  // line) and levels the music as heard over `frames` output frames to the
  // reference loudness plus the settings' volume. Errors: the first song's
  // error when none loads, "no music file" when there was none to load.
  static Result<MusicBed> prepare(const MusicSettings& settings, std::uint64_t frames, double reference_lufs);

  // Adds the music into `buffer` (`length` floats whose first frame is output
  // frame `first`) over output frames [range_start, range_end), with quarter-
  // sine fades at both ends of the range.
  void mix_into(float* buffer, std::size_t length, std::uint64_t first, std::uint64_t range_start,
                std::uint64_t range_end, const GainProvider* provider) const;
};

// Loudness of the music as heard over the first `frames` output frames (the
// whole playlist when that gives no value); none when it cannot be measured.
std::optional<double> bed_loudness(const MusicSettings& settings, const Playlist& playlist, std::uint64_t frames);

// Ducking gains from a 10 ms level envelope (dB): the music drops by `depth_db`
// 150 ms before speech and comes back 300 ms after it, with an 80 ms attack
// and a 600 ms release.
std::vector<double> duck_gains(std::span<const double> levels, double depth_db);

// Milliseconds as 48 kHz frames, truncated; negative or NaN gives 0.
std::uint64_t ms_to_frames(double ms);

}  // namespace palvoro::music
