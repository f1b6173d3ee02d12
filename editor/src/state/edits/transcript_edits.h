#pragma once
// The open project's transcript as the word editor, its commands and the
// agents change it: correcting words, hiding them from captions, paragraph
// breaks, restoring cut words, installing a new transcription, and the small
// questions asked about the selection. Every change of the word list is one
// undo step through `replace_words`; installing a transcription is not
// undoable.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/src/transcript/transcript.h"

namespace palvoro {

struct EditorState;

namespace edits {

// The one commit step of the word list: words [first, first + count) (the
// end clipped to the list) become `words` under `label`, sealed outside an
// edit group so two quick edits never merge. False when nothing changed or
// there is no transcript.
bool replace_words(EditorState& s, std::size_t first, std::size_t count, std::vector<Word> words,
                   const std::string& label);

// Words first..last (last clamped) retyped as `text` ("Correct transcript");
// the new words become the word selection. The index of the last new word,
// none when nothing changed or the text holds no word.
std::optional<std::size_t> correct_words(EditorState& s, std::size_t first, std::size_t last,
                                         std::string_view text);

// Sets or clears "hidden from captions" on the listed words, as one step over
// the span between the smallest and largest index.
bool set_words_hidden(EditorState& s, std::span<const std::size_t> indices, bool hidden);

// Hides the selected words when any shows, else shows them all; the toast
// ("Hid 3 words from captions" / "Showing 3 words in captions"), or none.
std::optional<std::string> toggle_selected_hidden(EditorState& s);

// Starts or joins a paragraph at word i, storing the automatic value wherever
// the pause rule already gives the wanted break. Nothing for word 0.
bool toggle_paragraph(EditorState& s, std::size_t i);

// Brings the cut words of the selection back ("Restored 2 words"), or none.
std::optional<std::string> restore_selected_words(EditorState& s);

// A whole new transcription in place of the old one (not undoable): the
// selections are dropped.
void set_transcript(EditorState& s, Transcript transcript);
// A transcription of some sessions merged into the current transcript: only
// the listed sessions' words are replaced (not undoable).
void merge_transcript(EditorState& s, const Transcript& fresh, std::span<const std::uint64_t> sessions);

// (The selected word range itself is `selected_word_range`, with the take
// edits.)

struct SelectedWords {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string text;  // the words' texts joined by single spaces
};
std::optional<SelectedWords> selected_words_text(const EditorState& s);

struct CharRange {
  std::size_t start_word = 0;
  std::size_t start_char = 0;
  std::size_t end_word = 0;
  std::size_t end_char = 0;
  bool operator==(const CharRange&) const = default;
};
// The text range the word editor shows selected: the caret's own range when
// it agrees with the word selection, else the selected words whole.
std::optional<CharRange> selection_char_range(const EditorState& s);

// How many selected words are cut out of the video.
std::size_t cut_words_in_selection(const EditorState& s);
// How many filler words of the transcript's language still play.
std::size_t fillers_in_edit(const EditorState& s, bool with_phrases);

struct TakeToTranscribe {
  std::uint64_t session = 0;
  double source_start_ms = 0;
  double source_end_ms = 0;
  bool operator==(const TakeToTranscribe&) const = default;
};
// The takes the transcript does not cover (every take without one); takes
// that hold no footage are never listed.
std::vector<TakeToTranscribe> takes_without_transcript(const EditorState& s);
// Every take with `all`, else the ones without words, in take order.
std::vector<TakeToTranscribe> takes_to_transcribe(const EditorState& s, bool all);
// A copy of the transcript with its sessions filled in from the takes; none
// without a transcript or when `whole` is set.
std::optional<Transcript> transcript_with_sessions(const EditorState& s, bool whole);

}  // namespace edits

namespace transcript_edit {
// "1 word", "0 words", "2 words".
std::string word_count_label(std::size_t n);
}  // namespace transcript_edit

}  // namespace palvoro
