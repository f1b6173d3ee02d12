#pragma once
// The whole soundtrack of an exported stretch, built in memory before the
// first frame is drawn: recorded sound through the slices, narration and
// voiceover clips, loudness normalisation of the voice, music and clicks
// levelled against it, the whole mix brought to the loudness target, master
// volume.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/audio/loudness.h"

namespace palvoro {
class Scene;
}

namespace palvoro::exporting {

inline constexpr std::uint32_t kSoundRate = 48000;

struct ExportAudio {
  std::vector<float> samples;  // interleaved stereo at 48 kHz, two values per frame of the stretch
  std::vector<std::string> notes;
  std::optional<audio::LoudnessReport> loudness;  // none when normalisation did not run
};

// Seconds to a 48 kHz frame index, rounded half away from zero, saturating.
std::uint64_t sound_frame(double seconds);

// The soundtrack of output seconds [stretch.first, stretch.second), or of the
// whole edit without a stretch; none when the export has no sound at all.
Result<std::optional<ExportAudio>> prepare_audio(const Scene& scene,
                                                 std::optional<std::pair<double, double>> stretch);

}  // namespace palvoro::exporting
