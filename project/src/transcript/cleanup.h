#pragma once
// Speech clean-up: what falls under each row of the clean-up sheet (filler
// words, lines said twice, false starts, coughs and throat clears, long
// pauses) and the new slice list for the person's choice.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "project/src/timeline.h"
#include "project/src/transcript/restarts.h"
#include "project/src/transcript/word.h"

namespace palvoro {

struct CleanupPlan {
  std::vector<std::size_t> fillers;  // filler words still in the edit
  std::vector<Restart> repeated_lines;
  std::vector<Restart> false_starts;
  std::vector<TimeRange> noise_gaps;  // pauses in which a sound was heard
  std::vector<std::size_t> noises;  // noise words still in the edit
  std::size_t long_pauses = 0;
};

struct CleanupChoices {
  bool fillers = false;
  bool repeated_lines = false;
  bool false_starts = false;
  bool noises = false;
  bool long_pauses = false;
};

namespace cleanup {

// A cough, throat clear, sneeze, sniff or hiccup written as a sound label or
// in brackets.
bool is_noise(const Word& word);
std::vector<std::size_t> noise_indices(std::span<const Word> words, std::span<const Slice> slices);
// Pauses between speech words in which a sound was heard, never across a
// protected time (a take boundary).
std::vector<TimeRange> noise_gaps(std::span<const Word> words, std::span<const Slice> slices,
                                  std::span<const TimeRange> sounds, std::span<const double> protected_times);
std::size_t count_long_pauses(std::span<const Word> words, std::span<const Slice> slices);

CleanupPlan plan(std::span<const Word> words, std::span<const Slice> slices, std::string_view language,
                 bool with_extra, std::span<const Restart> restarts, std::span<const TimeRange> sounds,
                 std::span<const double> protected_times);
std::vector<Slice> apply(std::span<const Slice> slices, std::span<const Word> words, const CleanupPlan& plan,
                         const CleanupChoices& choices);

}  // namespace cleanup
}  // namespace palvoro
