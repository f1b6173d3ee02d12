#pragma once
// The loudness of the recorded microphone over the source timeline: one
// root-mean-square value per 10 ms, the level track the camera's silence
// hiding and the speech signals are found in.

#include <optional>
#include <vector>

namespace palvoro {

struct LoadedRecording;

namespace levels {

inline constexpr double kStep = 0.01;  // seconds per level

using LevelTrack = std::vector<float>;

// Measures the microphone's level track of a recording: none when the
// recording has no microphone or its sound cannot be read.
std::optional<LevelTrack> measure_microphone(const LoadedRecording& recording);

}  // namespace levels
}  // namespace palvoro
