#pragma once
// The music lane: which song plays when under the video, where songs
// cross-fade, where a repeating playlist starts over and where the music
// ends before the video does; its header mutes the music and its body holds
// the music's volume line, over each song's waveform. Song lengths and
// levels are measured once per version of a file on a "music-length" thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline {

struct SongSegment {
  double start_ms = 0;
  double end_ms = 0;
  std::size_t song = 0;
  bool starts_over = false;  // the playlist begins again here
  double song_start_ms = 0;  // where the song's first sound plays in this pass
  bool operator==(const SongSegment&) const = default;
};

struct MusicLayout {
  std::vector<SongSegment> segments;
  std::optional<double> music_end_ms;  // without repeat: where the music stops
};

namespace music_lane {

// Songs of `lengths` frames (48 kHz) laid under `total_ms` of video, passes
// following each other when `repeat` is on.
MusicLayout layout(std::span<const std::uint64_t> lengths, bool repeat, double crossfade_ms, double total_ms);

// A built-in song's title, else the file's stem.
std::string song_title(const std::filesystem::path& path);

}  // namespace music_lane

std::unique_ptr<Lane> make_music_lane();

}  // namespace palvoro::timeline
