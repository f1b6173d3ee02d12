#pragma once
// Cutting words and pauses out of the edit: chosen words become source-time
// ranges with margins around speech, and the ranges are removed from the
// slice list without leaving slivers at slice edges.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "project/src/timeline.h"
#include "project/src/transcript/word.h"

namespace palvoro::transcript {

// The source time to remove for the chosen words, sorted and merged.
std::vector<TimeRange> word_cut_ranges(std::span<const Word> words, std::span<const std::size_t> indices);
// The ranges sorted by start, merged where they lie within `gap_ms` of each other.
std::vector<TimeRange> merge_ranges(std::vector<TimeRange> ranges, double gap_ms);
// The slices with the source time between a and b removed from every source slice.
std::vector<Slice> cut_source_range(std::span<const Slice> slices, double a, double b);
// Each range removed in turn, first widened to slice edges less than 60 ms away.
std::vector<Slice> remove_source_ranges(std::span<const Slice> slices, std::span<const TimeRange> ranges);
std::vector<Slice> cut_words(std::span<const Slice> slices, std::span<const Word> words,
                             std::span<const std::size_t> indices);
// Every pause of at least `threshold_ms` (and over 200 ms) between consecutive
// words shortened to 200 ms.
std::vector<Slice> tighten_pauses(std::span<const Slice> slices, std::span<const Word> words, double threshold_ms);
// The slices without the language's filler words that are still in the edit.
std::vector<Slice> cut_fillers(std::span<const Slice> slices, std::string_view language, std::span<const Word> words,
                               bool with_extra);

}  // namespace palvoro::transcript
