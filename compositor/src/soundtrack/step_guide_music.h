#pragma once
// The step guide's separate music file: the project's background music alone,
// levelled as in the video, with the master volume, and 300 s longer than the
// video so it keeps playing while a viewer waits at a step. Also the
// scene copy the step guide films its video from.

#include <functional>
#include <optional>
#include <vector>

#include "base/src/error.h"

namespace palvoro {
class Scene;
}

namespace palvoro::step_guide {

// The extra music after the video: 300 s at 48 kHz.
inline constexpr std::uint64_t kExtraFrames = 14'400'000;

// The export's voice mix of a whole scene (interleaved stereo at 48 kHz;
// empty when there is no sound). The export supplies it.
using VoiceMix = std::function<Result<std::vector<float>>(const Scene&)>;

// Nothing when the music is off (no file, muted or at volume 0). Otherwise
// the music track, levelled against the target loudness with normalisation
// on, else against the loudness of the voice mix without music (the target
// when that gives nothing). Errors: the voice mix's and the music's.
Result<std::optional<std::vector<float>>> music_track(const Scene& scene, const VoiceMix& voice_mix);

// A copy without motion blur and with its frame rate within 24 to 60.
Scene scene_for_video(const Scene& scene);

}  // namespace palvoro::step_guide
