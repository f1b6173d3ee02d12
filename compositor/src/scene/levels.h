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

}  // namespace levels
}  // namespace palvoro
