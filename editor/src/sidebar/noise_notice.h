#pragma once
// The notice in the Sound tab that offers to take background noise out of
// a recorded voice track, with the measurement behind it and the way to
// dismiss it for the project.

#include <optional>
#include <utility>
#include <vector>

#include "editor/src/session/editor.h"
#include "project/src/audio_tracks.h"
#include "recording-format/src/metadata.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct EditorState;

namespace noise_notice {

inline constexpr char kSuggestion[] = "background-noise";

// (noise floor dB, loud level dB) of a track's levels, taken in 50 ms
// frames; none without levels for that kind or with too few sounding
// frames. Kept until the levels change.
std::optional<std::pair<double, double>> measure(const EditorState& s, AudioKind kind);
// Shown for the microphone and the device track while their preset keeps
// the noise, the floor is above -80 dB and the voice less than 33 dB over
// it, and the project has not dismissed the suggestion.
bool wanted(AudioKind kind, TrackPreset preset, std::optional<std::pair<double, double>> measured,
            const std::vector<std::string>& dismissed);
// The preset that takes the noise out and keeps the voice's character.
TrackPreset without_noise(TrackPreset preset);
// "background-noise" added to the project's dismissed suggestions, one
// undo step "Dismiss suggestion".
void dismiss(EditorState& s);

// Title, explanation, "Remove noise" and "Not now".
void show(ui_kit::Ui& ui, AudioKind kind, EditorState& s, std::vector<EditorEffect>& requests);

}  // namespace noise_notice
}  // namespace palvoro
