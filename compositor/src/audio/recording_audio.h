#pragma once
// A recording's sound as the mixers read it: the sessions laid on the source
// timeline with their tracks, read a stretch at a time and mixed at 48 kHz.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// Reads one recorded track's chunk files. The chunk list is taken when it is
// made (up to the first missing chunk file); the chunk file read last stays
// open, so consecutive reads cost no open. Shared by every copy of the
// recording and every thread that renders it.
class ChunkReader;

struct RecordingTrack {
  AudioKind kind = AudioKind::Microphone;  // effective kind
  std::string dir;                         // relative to the recording folder
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  std::shared_ptr<ChunkReader> reader;  // none: the chunk files are listed at each read
};

struct RecordingSession {
  double start = 0;   // seconds on the source timeline
  double length = 0;  // seconds
  std::vector<RecordingTrack> tracks;
};

// How one kind of track sounds in a mix.
struct TrackLevel {
  AudioKind kind = AudioKind::Microphone;
  double volume = 1.0;
  bool muted = false;
};

struct RecordingAudio {
  std::filesystem::path folder;
  std::vector<RecordingSession> sessions;

  // From the folder's metadata.json, the sessions laid end to end with the
  // given lengths (seconds; a missing length counts as the session's own).
  static Result<RecordingAudio> load(const std::filesystem::path& folder, std::span<const double> session_lengths);

  // The distinct effective kinds, sorted.
  std::vector<AudioKind> track_kinds() const;
  // The latest session end, seconds.
  double total_seconds() const;

  // `frames` stereo frames at 48 kHz from `start_s` on the source timeline:
  // every track mixed under its kind's level (a kind without one at 1).
  // Errors: "reading <chunk>" when a track cannot be read.
  Result<std::vector<float>> read_mix(double start_s, std::size_t frames, std::span<const TrackLevel> levels) const;
};

}  // namespace palvoro
