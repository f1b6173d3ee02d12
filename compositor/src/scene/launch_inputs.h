#pragma once
// What the launch plan needs to know about a recording: where someone
// speaks, when they click and type. The plan itself is made by the
// project's planner from these signals with the project and the
// transcript's words and language (empty without a transcript).

#include <optional>
#include <span>
#include <vector>

#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "project/src/launch/highlights.h"
#include "project/src/launch/plan.h"

namespace palvoro {

namespace launch {

// Speech spans (source ms) of a level track of 10 ms steps: the stretches
// between the silences of its 50 ms root-mean-square values (below a tenth
// of the loudest, at least 0.3 s).
std::vector<TimeRange> speech_spans(std::span<const float> levels);

// The source ranges (ms) in which the pointer travels, from its samples
// (source seconds, input pixels); sorted and apart.
std::vector<TimeRange> pointer_travel(std::span<const TimedPoint> samples);

// The signals of a recording: its click times and the key presses' times
// (source ms), where its pointer travels, and the speech spans of the given
// level track, else of the recording's own microphone level track when it
// has one.

LaunchSignals recording_signals(const LoadedRecording& recording, std::span<const KeyPress> keys,
                                std::optional<std::span<const float>> levels = std::nullopt);

// The launch plan of a scene's construction inputs: the project's planner
// over the recording's signals and, when the inputs carry a transcript, its
// words and language. Without a project the plan is empty.
LaunchPlan plan(const ConstructionInputs& inputs);

}  // namespace launch
}  // namespace palvoro
