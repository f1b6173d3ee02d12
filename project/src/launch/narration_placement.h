#pragma once
// Narration clips placed on the output timeline: their words, and the sound
// clip each one with current audio adds to the render scene.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "project/src/narration.h"
#include "project/src/volume.h"

namespace palvoro::narration {

// The clip's words at output times; empty when the clip has no place.
std::vector<SpokenWord> output_words(const NarrationClip& clip, std::span<const Slice> slices);

// The narration sound clip of one clip: its audio file at the clip's output
// start for the audio's length, rate 1 from the file's start, level 1 on the
// narration track. None without current audio or a place on the timeline.
std::optional<AudioClip> scene_clip(std::span<const Slice> slices, const std::filesystem::path& project_folder,
                                    const NarrationClip& clip);

}  // namespace palvoro::narration
