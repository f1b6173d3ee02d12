#pragma once
// Reading and correcting a transcript's words: paragraph breaks, selections
// mapped to whole words, rebuilding timed words from typed text, and putting
// cut words back into the edit.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/src/timeline.h"
#include "project/src/transcript/word.h"

namespace palvoro {

struct TakeSpan;

namespace edit {

// A caret in the transcript: a word and a character offset into its text
// (0 = before the first character, the character count = after the last).
struct SelectionEnd {
  std::size_t word = 0;
  std::size_t offset = 0;
  bool operator==(const SelectionEnd&) const = default;
};

// The comparison form of a word: white space and then outer characters other
// than letters, digits, "-" and "'" trimmed, lower-cased. May be empty.
std::string match_key(std::string_view text);

// True when the text ends a sentence (. ? ! … 。 ？ ！), closing quotes and
// brackets after it allowed; a trailing space means no.
bool ends_sentence(std::string_view text);

// The word indices that start a paragraph, ascending; 0 always does.
std::vector<std::size_t> paragraph_starts(std::span<const Word> words);

// The inclusive word range a selection covers, or none.
std::optional<std::pair<std::size_t, std::size_t>> selection_words(std::span<const Word> words, SelectionEnd a,
                                                                   SelectionEnd b);

// What typing over a selection leaves: the words first..=last it touches and
// their new text, the first word's head, the typed text and the last word's
// tail joined directly (the words between give nothing).
struct SelectionText {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string text;
  bool operator==(const SelectionText&) const = default;
};
SelectionText replace_selection_text(std::span<const Word> words, SelectionEnd a, SelectionEnd b,
                                     std::string_view typed);

// The part of a selection that typing replaces, in order: a selection that
// takes in a word's letters together with its outer punctuation ("terminal."
// whole, "(GitHub") leaves the punctuation out, so that a word typed over
// keeps it; a selection of punctuation alone, or a caret, is kept as it is.
std::pair<SelectionEnd, SelectionEnd> typed_over_span(std::span<const Word> words, SelectionEnd a, SelectionEnd b);

// The words that replace words first..=last for a typed text: words whose
// text survives keep their timing and marks, new words share the span of the
// words they replace or follow. Empty when there is nothing to do.
std::vector<Word> replace_words(std::span<const Word> words, std::size_t first, std::size_t last,
                                std::string_view text);

// One word per token laid end to end over [start, end] in proportion to the
// tokens' lengths.
std::vector<Word> spread_words(const Word& templ, double start_ms, double end_ms,
                               std::span<const std::string> tokens);

// The word carrying a new text; a changed text counts as certain speech.
Word word_with_text(const Word& word, std::string_view text);

// Index pairs of a longest common subsequence of two key lists (an empty key
// matches nothing).
std::vector<std::pair<std::size_t, std::size_t>> common_words(std::span<const std::string> a,
                                                              std::span<const std::string> b);

// The caret just after word i.
SelectionEnd caret_after_word(std::span<const Word> words, std::size_t i);

// Putting cut words back: the source ranges that restoring the words needs,
// and the slices with those ranges shown again.
std::vector<TimeRange> restore_ranges(std::span<const Slice> slices, std::span<const Word> words,
                                      std::span<const std::size_t> indices);
std::vector<Slice> restore_words(std::span<const Slice> slices, std::span<const TakeSpan> takes,
                                 std::span<const Word> words, std::span<const std::size_t> indices);
std::vector<Slice> restore_range(std::span<const Slice> slices, std::span<const TakeSpan> takes, double a, double b);

}  // namespace edit
}  // namespace palvoro
