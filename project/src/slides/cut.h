#pragma once
// Cutting a stretch of slide-local time out of a slide: the matching edits of
// the items pinned to that slide. The operation is `Project::cut_slide_range`
// (declared with `Project`); this header gives its building blocks.

#include <cstdint>
#include <vector>

#include "project/src/change.h"

namespace palvoro::slide_cut {

// A slide-local time after the cut [t, v) is taken out: before it stays,
// inside it moves to t, after it moves earlier by v - t.
double shift(double x, double t, double v);

// The voiceover takes with [t, v) of the slide's time removed; takes without
// pieces are split around the cut, the right part taking `next_id` when the
// take keeps its left part.
std::vector<VoiceoverTake> cut_voiceovers(const std::vector<VoiceoverTake>& takes, std::uint64_t slide_id, double t,
                                          double v);

}  // namespace palvoro::slide_cut
