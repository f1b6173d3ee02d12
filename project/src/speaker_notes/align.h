#pragma once
// Lining speaker notes up with what was said: where each phrase of the notes
// was spoken or that it was skipped, the spoken words that belong to no
// phrase, and fixes for words the recogniser wrote differently from the notes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/function_ref.h"
#include "project/src/speaker_notes/notes.h"
#include "project/src/transcript/word.h"

namespace palvoro {

struct SpokenToken {
  std::string text;  // normalised
  std::size_t word = 0;
};

// One step of a phrase alignment; positions are spoken positions within the
// window and note positions within the phrase.
struct AlignStep {
  enum class Kind : std::uint8_t { Pair, Merge, Split, Extra, Missing };
  Kind kind = Kind::Pair;
  std::size_t spoken = 0;
  std::size_t note = 0;
  bool operator==(const AlignStep&) const = default;
};

struct PhraseAlignment {
  double score = 0;
  std::vector<AlignStep> steps;
};

struct PhraseMatch {
  std::size_t phrase = 0;
  double coverage = 0;
  std::size_t first_word = 0;
  std::size_t last_word = 0;
  bool operator==(const PhraseMatch&) const = default;
};

struct SkippedPhrase {
  std::optional<std::size_t> after_word;
  std::string text;
  std::size_t phrase = 0;
  bool operator==(const SkippedPhrase&) const = default;
};

struct WordFix {
  std::string text;
  std::size_t first_word = 0;
  std::size_t last_word = 0;
  bool operator==(const WordFix&) const = default;
};

struct NotesAlignment {
  std::vector<PhraseMatch> matched;
  std::vector<SkippedPhrase> skipped;
  std::vector<std::size_t> unscripted;
  std::vector<WordFix> fixes;
};

namespace align {

NotesAlignment align_notes(const SpeakerNotes& notes, std::span<const Word> words,
                           FunctionRef<bool(std::size_t)> keep);
std::vector<Word> apply_fixes(std::span<const Word> words, std::span<const WordFix> fixes);

// The pieces of the alignment.
std::vector<SpokenToken> spoken_tokens(std::span<const Word> words, FunctionRef<bool(std::size_t)> keep);
std::optional<PhraseAlignment> align_phrase(std::span<const NoteToken> phrase, std::span<const SpokenToken> spoken);
bool is_distinctive(std::span<const NoteToken> phrase, std::size_t k);
std::string keep_punctuation(std::span<const Word> words, std::size_t first, std::size_t last, std::string_view text);
std::vector<WordFix> word_fixes(std::span<const NoteToken> phrase, std::span<const SpokenToken> window,
                                std::span<const Word> words, const PhraseAlignment& alignment);

}  // namespace align
}  // namespace palvoro
