#pragma once
// Known speech for recognition tests: espeak-ng speaks lines of text in
// chosen voices, with silences between them, into 16 kHz mono samples, and
// tells where each word begins.

#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "project/src/transcript/word.h"

namespace palvoro::transcribe::testing {

struct SpokenLine {
  std::string voice;  // an espeak-ng voice: "en-us", "en-gb+f3"
  std::string text;
  int pause_after_ms = 0;
  int words_per_minute = 150;
};

struct SpokenWord {
  std::string text;  // as written in the line, punctuation removed, lower case
  double start_ms = 0;
  double end_ms = 0;  // where the next word begins, or the line's sound ends
};

// Where a line's sound begins and ends.
struct SpokenSound {
  double start_ms = 0;
  double end_ms = 0;
};

struct Spoken {
  std::vector<float> samples;  // 16 kHz mono
  std::vector<SpokenWord> words;
  std::vector<SpokenSound> lines;  // one for each line, in order
  std::string text;  // the lines joined by spaces
};

// Speaks the lines one after the other, starting with `lead_ms` of silence.
Result<Spoken> speak(const std::vector<SpokenLine>& lines, int lead_ms = 300);

// Lower case, letters, digits and apostrophes kept, split at everything else.
std::vector<std::string> words_of(std::string_view text);

// The words heard, joined by spaces.
std::string joined(const std::vector<Word>& words);

// Pairs each spoken word with the heard word it was taken for (indices into
// `said` and `heard`), by the longest common run of equal words, in order;
// a heard word that splits into several ("U.S.") may pair with each.
std::vector<std::pair<std::size_t, std::size_t>> matched(const std::vector<SpokenWord>& said,
                                                         const std::vector<Word>& heard);

// One step of the alignment of the heard words with the said ones, as
// word error rate scoring aligns them: a said word and the heard word it
// was taken for (`same` when the heard word is the said one, otherwise a
// substitution), in order. Said words left out and heard words put in pair
// with nothing and are not listed. A heard word that splits into several
// ("U.S.") takes part once for each.
struct AlignedWord {
  std::size_t said = 0;
  std::size_t heard = 0;
  bool same = false;
};

// The least-edits alignment of `heard` with `said` (each substitution,
// insertion and deletion one edit); among alignments of as few edits, the
// one with the most words heard as said.
std::vector<AlignedWord> aligned(const std::vector<SpokenWord>& said, const std::vector<Word>& heard);

// The word error rate of `heard` against `said` (substitutions, insertions
// and deletions over the words said), both split by `words_of`.
double word_error_rate(std::string_view said, std::string_view heard);

}  // namespace palvoro::transcribe::testing
