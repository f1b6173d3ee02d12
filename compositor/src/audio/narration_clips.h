#pragma once
// Narration and voiceover clips in the mix: each clip's WAV file decoded once
// (and speed-changed once per stretch) into process-wide caches, placed on the
// output timeline and added into stereo blocks under the tracks' volume lines.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/audio/volume_lines.h"
#include "project/src/volume.h"

namespace palvoro::narration {

using Samples = std::shared_ptr<const std::vector<float>>;

// A clip ready to mix: mono 48 kHz samples and where they play.
struct ClipSound {
  Samples samples;  // none for a clip whose file could not be decoded
  std::int64_t start = 0;    // output frame of the first sound
  std::uint64_t offset = 0;  // first sample to play
  std::uint64_t length = 0;  // frames to play
  float gain = 1.0f;
  VolumeTrack track = VolumeTrack::Narration;
  bool operator==(const ClipSound&) const = default;  // samples by identity
};

// None, with a "voice cue: " line, when the file cannot be decoded.
std::optional<ClipSound> load_clip(const AudioClip& clip, std::uint32_t rate);

// Adds the narration, then the voiceover sounds into `out` (interleaved
// stereo whose first frame is output frame `first`), each track under its
// output volume line.
void mix_block(std::span<const ClipSound> sounds, std::span<const volume::OutputVolumeLine> lines,
               std::span<float> out, std::int64_t first);

// Frees cached buffers that nothing else holds any more.
void sweep_cache();
// Forgets every cached buffer made from one of these files.
void forget_files(std::span<const std::filesystem::path> paths);

}  // namespace palvoro::narration
