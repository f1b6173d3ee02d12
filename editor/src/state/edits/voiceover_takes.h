#pragma once
// List operations on the project's voiceover takes when a new recording
// lands: cutting an output span out of every take, and cutting a new take
// into one part per slice it spans. Both are pure; new take ids come from
// the project's id counter, which they advance.

#include <cstdint>
#include <span>
#include <vector>

#include "project/src/document.h"
#include "project/src/voiceover.h"

namespace palvoro::voiceover_takes {

// The shortest piece of a take that a cut leaves.
inline constexpr double kMinPartMs = 100;

std::vector<VoiceoverTake> cut_span(std::span<const VoiceoverTake> takes, std::span<const Slice> slices, double a,
                                    double b, Project& project);
// With `slide_joins_only`, a cut between two recorded clips is no join: only
// edges next to a slide or a held frame cut the take.
std::vector<VoiceoverTake> split_at_slice_edges(const VoiceoverTake& take, std::span<const Slice> slices,
                                                Project& project, bool slide_joins_only = false);

}  // namespace palvoro::voiceover_takes
