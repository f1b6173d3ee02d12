#pragma once
// A recording's sound by kind of track (microphone, system, external device)
// as one stereo 48 kHz buffer per kind, sessions laid end to end: what speech
// recognition reads, without the mixers and the rest of the renderer.

#include <filesystem>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

struct TrackKindSound {
  AudioKind kind = AudioKind::Microphone;
  std::vector<float> samples;  // interleaved stereo, 48 kHz
};

// One buffer per kind the recording has, in kind order. Each session takes
// exactly its given length (seconds): shorter sound is padded with silence,
// longer sound is cut, so that later sessions stay in step with their video.
// Samples that are not finite count as silence. A track that cannot be read
// fails the call ("loading <dir>: <cause>").
Result<std::vector<TrackKindSound>> read_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths);

// A track's samples (`channels` interleaved at `sample_rate`) as 48 kHz
// stereo by linear interpolation; mono is doubled, channels past the second
// are dropped. Empty for a rate of 0.
std::vector<float> track_to_48k_stereo(std::span<const float> samples, std::uint32_t channels,
                                       std::uint32_t sample_rate);

}  // namespace palvoro
