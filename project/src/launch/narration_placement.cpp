#include "project/src/launch/narration_placement.h"

namespace palvoro::narration {

std::vector<SpokenWord> output_words(const NarrationClip& clip, std::span<const Slice> slices) {
  return NarrationClip::placed_words(clip, slices).value_or(std::vector<SpokenWord>{});
}

std::optional<AudioClip> scene_clip(std::span<const Slice> slices, const std::filesystem::path& project_folder,
                                    const NarrationClip& clip) {
  return audio_clip(clip, slices, project_folder);
}

}  // namespace palvoro::narration
