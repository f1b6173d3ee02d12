/*
 * Renders the background music alone into a stereo buffer that outlasts the video, and derives the
 * scene copy used for filming. Unlike the export's mixing step, a music bed that cannot be
 * prepared is returned as an error and not reduced to a warning.
 */
#include "compositor/src/soundtrack/step_guide_music.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/audio/loudness.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/audio/music_bed.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::step_guide {

Result<std::optional<std::vector<float>>> music_track(const Scene& scene, const VoiceMix& voice_mix) {
  const AudioStyle& audio = scene.style.audio;
  const MusicSettings& music = audio.music;
  if (!music.path || music.path->empty() || music.muted || !(music.volume > 0)) {
    return std::optional<std::vector<float>>{};
  }

  double reference = audio.target_lufs;
  if (!audio.normalize && voice_mix) {
    // Music is muted in a copy so that the reference reflects the voice alone; the caller's scene
    // stays unchanged.
    Scene voice = scene;
    voice.style.audio.music.muted = true;
    auto mix = voice_mix(voice);
    if (!mix) return fail(std::move(mix.error()));
    if (!mix->empty()) {
      auto measured = audio::measure_loudness(mix->data(), mix->size());
      if (measured && std::isfinite(measured->lufs)) reference = measured->lufs;
    }
  }

  // The extra frames go into the preparation too, so the bed is planned for the full length.
  const std::uint64_t frames = audio::timeline_frames(scene.slices()) + kExtraFrames;
  auto bed = music::MusicBed::prepare(music, frames, reference);
  if (!bed) return fail(std::move(bed.error()));
  std::vector<float> out(2 * frames, 0.0f);
  bed->mix_into(out.data(), out.size(), 0, 0, frames, nullptr);
  audio::apply_master_volume(out.data(), out.size(), audio);
  return std::optional<std::vector<float>>(std::move(out));
}

Scene scene_for_video(const Scene& scene) {
  Scene copy = scene;
  copy.style.motion_blur.enabled = false;
  // For example, 12 becomes 24 and 120 becomes 60.
  copy.style.fps = std::clamp<std::uint32_t>(copy.style.fps, 24, 60);
  return copy;
}

}  // namespace palvoro::step_guide
