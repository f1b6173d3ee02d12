#pragma once
// The recorded sound of an export: every track through the slices, with the
// tracks that need processing of their own (a clean-up preset or a volume
// line) rendered alone, cleaned up, given their slice volumes and volume line,
// and added to the mix of the others.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/soundtrack/live_mix.h"

namespace palvoro::audio {

// Output frames [first, first + frames) of the edit; none: the whole
// timeline.
struct MixWindow {
  std::uint64_t first = 0;
  std::size_t frames = 0;
};

// Interleaved stereo at 48 kHz. The first rendering error is returned; a
// failed speech detection only loses the pause quieting of a podcast track
// (with a warning line).
Result<std::vector<float>> export_mix(const RecordingAudio& audio, std::span<const Slice> slices,
                                      std::span<const playback::TrackMix> tracks, std::optional<MixWindow> window,
                                      std::span<const volume::OutputVolumeLine> lines);

}  // namespace palvoro::audio
