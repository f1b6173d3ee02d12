#pragma once
// Speaker notes against the transcript: the names the notes spell (for the
// recogniser's glossary), the notes' spelling given to newly heard words,
// and each take's notes lined up with its words (the note lines the edit
// leaves out, the words no note line says). The alignment is kept until the
// project or the words change.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "project/src/transcript/word.h"

namespace palvoro {

struct EditorState;
struct TakeSpan;

namespace edits {

struct SkippedNote {
  bool after = false;      // after its anchor word, else before it
  std::size_t anchor = 0;  // a word index
  std::string text;
  double source_ms = 0;    // where the line would have been said
};

struct NotesAlignment {
  std::vector<SkippedNote> skipped;
  std::unordered_set<std::size_t> not_in_notes;  // words of the compared takes no note line says
  std::size_t compared_takes = 0;                // takes whose notes had words to line up with
};

// The names of every take's notes, in take order, each once (ASCII letters
// compared without case), at most 60.
std::vector<std::string> notes_names(const EditorState& s);

// Gives newly heard words the notes' spelling of the names they say, for the
// takes transcribed (every take when `sessions` is none); answers how many
// respellings were made.
std::size_t apply_notes_spellings(const EditorState& s, std::vector<Word>& words,
                                  std::optional<std::span<const std::uint64_t>> sessions);

// The current transcript lined up with the notes; none without notes or
// words. Worked out again only when the project or the words changed.
std::shared_ptr<const NotesAlignment> notes_alignment(EditorState& s);

// The words from `first` on whose midpoint lies in the take `session`, in
// order; empty when no take has that index.
std::vector<std::size_t> note_word_run(std::span<const TakeSpan> takes, std::span<const Word> words,
                                       std::uint64_t session, std::size_t first = 0);

// The recogniser's glossary: the key terms, then the names they do not hold
// yet (terms split at commas, semicolons and line breaks).
std::string glossary(std::string_view key_terms, std::span<const std::string> names);

}  // namespace edits
}  // namespace palvoro
