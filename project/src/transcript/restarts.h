#pragma once
// Finding restarts in spoken words: false starts (a few words begun, broken
// off and said again) and lines said twice, each described by the words a cut
// would remove and a key by which the person can dismiss it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/timeline.h"
#include "project/src/transcript/word.h"

namespace palvoro {

enum class RestartKind : std::uint8_t { FalseStart = 0, RepeatedLine = 1 };

struct Restart {
  std::string key;  // "restart-<start of the cut>-<start of the kept attempt>"
  std::vector<std::size_t> cut_words;  // ascending
  std::vector<std::size_t> first_words;   // a line said twice: the first line
  std::vector<std::size_t> second_words;  // and the second
  double cut_start_ms = 0;
  double cut_end_ms = 0;
  double kept_start_ms = 0;
  double kept_end_ms = 0;
  std::uint32_t attempts = 2;
  RestartKind kind = RestartKind::FalseStart;
  bool marked = false;  // the takes of a line said twice were reversed
  bool operator==(const Restart&) const = default;
};

struct RestartOptions {
  double max_false_start_ms = 9000.0;
  double max_line_ms = 15000.0;
  double segment_gap_ms = 5000.0;
  double min_line_overlap = 0.6;
  std::uint32_t min_line_words = 4;
};

// Word lists of one language; only English has all of them.
struct RestartLexicon {
  std::vector<std::string> function_words;
  std::vector<std::string> openers;
  std::vector<std::string> conjunctions;
  std::vector<std::string> interjections;
  std::vector<std::vector<std::string>> cue_phrases;
  std::vector<std::string> repeat_markers;
  std::vector<std::string> number_words;
};

// The restarts among the words, sorted by the start of their cut. `kept` are
// the source ranges the edit keeps; `cut_times` where the recording itself
// was interrupted (take starts).
std::vector<Restart> detect_restarts(std::span<const Word> words, std::span<const TimeRange> kept,
                                     std::span<const double> cut_times, std::string_view language,
                                     std::span<const std::string> dismissed, const RestartOptions& options);

namespace restarts {

// The sentence end of restart detection: a trailing "..." or dash is a
// trail-off, not an end.
bool ends_sentence(std::string_view text);
const RestartLexicon& lexicon_for(std::string_view language);
// The slices with the cut words of all the restarts removed.
std::vector<Slice> cut_restarts(std::span<const Slice> slices, std::span<const Word> words,
                                std::span<const Restart> restarts);

}  // namespace restarts
}  // namespace palvoro
