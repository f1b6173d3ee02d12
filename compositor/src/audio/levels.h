#pragma once
// Peak and RMS levels of a recording's sound, one pair per 10 ms of the
// source timeline and per kind of track, for waveforms and for the scene's
// microphone loudness. Measuring reads every chunk file, so the result is
// kept in the per-user "levels" cache, named after the recording's audio
// files: a changed recording misses the cache, a damaged file is measured
// again and replaced.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/audio/recording_audio.h"

namespace palvoro::levels {

inline constexpr double kBinSeconds = 0.01;

struct MeasuredLevels {
  AudioKind kind = AudioKind::Microphone;
  std::vector<float> peaks;  // largest absolute sample per bin
  std::vector<float> rms;    // root mean square per bin
};

struct TrackLevels {
  AudioKind kind = AudioKind::Microphone;
  std::vector<float> peaks;
  std::vector<float> rms;
  float display_gain = 1.0f;  // 1 to 16

  bool operator==(const TrackLevels&) const = default;
};

// Per kind (ascending), bins of `bin_seconds` over the latest session end.
// Errors: "reading <chunk>" when a chunk file cannot be read.
Result<std::vector<MeasuredLevels>> measure(const RecordingAudio& audio, double bin_seconds);

// The cache file's bytes and their reading. Errors: "not a levels cache",
// "bad track kind", "truncated".
std::string serialise(std::span<const TrackLevels> levels);
Result<std::vector<TrackLevels>> parse(std::string_view bytes);

// The cached levels when the cache holds them for this exact recording,
// else measured (and stored). `session_lengths` place the sessions as
// `RecordingAudio::load` does.
Result<std::vector<TrackLevels>> load_or_measure(const std::filesystem::path& recording,
                                                 std::span<const double> session_lengths);

// The microphone's RMS list, or null without a microphone or on any error.
std::shared_ptr<const std::vector<float>> microphone_rms(const std::filesystem::path& recording,
                                                         std::span<const double> session_lengths);

}  // namespace palvoro::levels
