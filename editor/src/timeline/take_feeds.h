#pragma once
// The spoken words of one recorded take as alignment tokens for the
// speaker-note matching, and the level samples of a take reduced to one
// mean per bin for the preview's take-words worker.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/src/takes.h"
#include "project/src/transcript/word.h"

namespace palvoro::speaker_notes {

// (word index, token) for the words of take `take_id` whose flag is set.
std::vector<std::pair<std::size_t, std::string>> kept_take_words(std::span<const Word> words,
                                                                 std::span<const TakeSpan> takes,
                                                                 std::uint64_t take_id, std::span<const bool> keep);
// The same for every word of the take.
std::vector<std::pair<std::size_t, std::string>> take_words(std::span<const Word> words,
                                                            std::span<const TakeSpan> takes, std::uint64_t take_id);

}  // namespace palvoro::speaker_notes

namespace palvoro::take_words {

// One mean per bin for bins [first, last) of `k` samples each, appended to
// `out`. Nothing for an empty sample list.
void level_bins(std::span<const float> samples, double k, std::size_t first, std::size_t last, std::vector<float>& out);

}  // namespace palvoro::take_words
