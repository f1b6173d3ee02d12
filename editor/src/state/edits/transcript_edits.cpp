/*
 * Edits the transcript's words and answers questions about the word selection, cut words and takes
 * still to be transcribed. Corrections, hiding and paragraph breaks end in replace_words, which
 * records one contiguous range of new words. A whole transcript is put in place by set_transcript
 * instead, which does not go through record_words. Selections and ranges are positions in the word
 * list, so a correction that changes the number of words shifts the positions after it.
 */
#include "editor/src/state/edits/transcript_edits.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/src/unicode.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"
#include "project/src/transcript/edit.h"

namespace palvoro {
namespace edits {
namespace {

// A missing transcript counts as zero words, so callers that refuse positions at or past the count
// never read through an empty optional.
std::size_t word_count(const EditorState& s) { return s.transcript ? s.transcript->words.size() : 0; }

// Counts Unicode scalars rather than bytes, so a letter stored in two bytes as one scalar counts
// once.
std::size_t char_count(const Word& w) { return unicode::count_scalars(w.text); }

std::vector<std::size_t> every_index(std::size_t first, std::size_t last) {
  std::vector<std::size_t> out;
  for (std::size_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

double midpoint(const Word& w) { return (w.start_ms + w.end_ms) / 2; }

// The selection and the caret are positions in the old word list and would point at other words in
// the new one, so both are dropped.
void installed(EditorState& s) {
  s.word_selection.reset();
  s.text_caret.reset();
  ++s.edit_revision;
  ++s.transcript_revision;
  s.dirty = true;
}

}  // namespace

bool replace_words(EditorState& s, std::size_t first, std::size_t count, std::vector<Word> words,
                   const std::string& label) {
  const std::size_t n = word_count(s);
  // A first equal to the word count is allowed and adds words at the end. The check also keeps n -
  // first from wrapping; with 10 words, first 8 and count 5 become a count of 2.
  if (!s.transcript || first > n) return false;
  count = std::min(count, n - first);
  const std::uint64_t before = s.transcript_revision;
  s.record_words(first, count, std::move(words), label);
  // An unmoved revision is the sign that record_words changed nothing.
  if (s.transcript_revision == before) return false;
  seal_unless_grouped(s);
  return true;
}

std::optional<std::size_t> correct_words(EditorState& s, std::size_t first, std::size_t last,
                                         std::string_view text) {
  const std::size_t n = word_count(s);
  if (first >= n) return std::nullopt;
  last = std::min(last, n - 1);
  if (last < first) return std::nullopt;
  std::vector<Word> next = edit::replace_words(s.transcript->words, first, last, text);
  // A correction that yields no words is refused, so this path cannot delete words.
  if (next.empty()) return std::nullopt;
  const std::size_t k = next.size();
  if (!replace_words(s, first, last - first + 1, std::move(next), "Correct transcript")) return std::nullopt;
  // The selection follows the new words: words 4 to 5 corrected into three words leave 4 to 6
  // selected, and 6 is returned.
  s.word_selection = WordRange{first, first + k - 1};
  s.text_caret.reset();
  return first + k - 1;
}

// Copies the stretch from the lowest to the highest listed word so that one replacement covers
// them all. Indices 3 and 7 copy five words and alter those at offsets 0 and 4; the three between
// go back unchanged. Indices past the last word are skipped, and duplicates do no harm.
bool set_words_hidden(EditorState& s, std::span<const std::size_t> indices, bool hidden) {
  const std::size_t n = word_count(s);
  if (indices.empty() || n == 0) return false;
  const std::size_t lo = *std::min_element(indices.begin(), indices.end());
  const std::size_t hi = std::min(*std::max_element(indices.begin(), indices.end()), n - 1);
  if (hi < lo) return false;
  std::vector<Word> copy(s.transcript->words.begin() + static_cast<std::ptrdiff_t>(lo),
                         s.transcript->words.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
  bool changed = false;
  for (std::size_t i : indices) {
    if (i < lo || i > hi) continue;
    Word& w = copy[i - lo];
    changed = changed || w.hidden != hidden;
    w.hidden = hidden;
  }
  if (!changed) return false;
  return replace_words(s, lo, hi - lo + 1, std::move(copy), hidden ? "Hide from captions" : "Show in captions");
}

std::optional<std::string> toggle_selected_hidden(EditorState& s) {
  const auto range = selected_word_range(s);
  if (!range) return std::nullopt;
  const auto& words = s.transcript->words;
  bool hide = false;
  // One shown word is enough to hide the whole range; only a fully hidden range is shown again.
  // The returned text counts every selected word, including those that were already hidden.
  for (std::size_t i = range->first; i <= range->second; ++i) hide = hide || !words[i].hidden;
  const auto indices = every_index(range->first, range->second);
  if (!set_words_hidden(s, indices, hide)) return std::nullopt;
  const std::string count = transcript_edit::word_count_label(indices.size());
  return hide ? fmt::format("Hid {} from captions", count) : fmt::format("Showing {} in captions", count);
}

bool toggle_paragraph(EditorState& s, std::size_t i) {
  if (i == 0 || i >= word_count(s)) return false;
  const auto& words = s.transcript->words;
  const auto starts = [](std::span<const Word> list, std::size_t at) {
    const auto all = edit::paragraph_starts(list);
    return std::binary_search(all.begin(), all.end(), at);
  };
  const bool now = starts(words, i);
  std::vector<Word> automatic = words;
  automatic[i].paragraph.reset();
  const bool by_itself = starts(automatic, i);
  Word w = words[i];
  // If the word starts a paragraph only with its own mark, or fails to only because of it,
  // dropping the mark flips the result. Otherwise the mark is set to the opposite. An automatic
  // break is thus joined with false, and the next toggle clears the mark and brings the break
  // back.
  if (by_itself != now) {
    w.paragraph.reset();
  } else {
    w.paragraph = !now;
  }
  return replace_words(s, i, 1, {w}, now ? "Join paragraphs" : "Start a paragraph");
}

std::optional<std::string> restore_selected_words(EditorState& s) {
  const auto range = selected_word_range(s);
  if (!range) return std::nullopt;
  // Counted before the restore, since afterwards these words would be found in the slices. The
  // whole range is passed on, but the message counts only the words that were cut.
  const std::size_t cut = cut_words_in_selection(s);
  if (cut == 0) return std::nullopt;
  const auto indices = every_index(range->first, range->second);
  if (!restore_words(s, indices)) return std::nullopt;
  return fmt::format("Restored {}", transcript_edit::word_count_label(cut));
}

void set_transcript(EditorState& s, Transcript transcript) {
  s.transcript = std::move(transcript);
  installed(s);
}

void merge_transcript(EditorState& s, const Transcript& fresh, std::span<const std::uint64_t> sessions) {
  // With nothing to merge into, the fresh transcript goes in whole and the list of sessions is not
  // consulted.
  if (!s.transcript) return set_transcript(s, fresh);
  Transcript next = *s.transcript;
  next.fill_missing_sessions(s.take_spans());
  for (const SessionInfo& session : fresh.sessions) {
    if (std::find(sessions.begin(), sessions.end(), session.index) == sessions.end()) continue;
    std::vector<Word> words;
    for (const Word& w : fresh.words) {
      // The midpoint and the half-open range give a word on a boundary to one of two adjoining
      // sessions: a word from 900 to 1200 has its midpoint at 1050 and goes to the session
      // starting at 1000.
      const double m = midpoint(w);
      if (session.source_start_ms <= m && m < session.source_end_ms) words.push_back(w);
    }
    next.merge_session(session, std::move(words));
  }
  next.key_terms = fresh.key_terms;
  next.version = fresh.version;
  set_transcript(s, std::move(next));
}

std::optional<SelectedWords> selected_words_text(const EditorState& s) {
  const auto range = selected_word_range(s);
  if (!range) return std::nullopt;
  SelectedWords out{range->first, range->second, {}};
  for (std::size_t i = range->first; i <= range->second; ++i) {
    if (i > range->first) out.text += ' ';
    out.text += s.transcript->words[i].text;
  }
  return out;
}

std::optional<CharRange> selection_char_range(const EditorState& s) {
  const std::size_t n = word_count(s);
  if (n == 0) return std::nullopt;
  const auto& words = s.transcript->words;
  if (s.text_caret) {
    const TextCaret& c = *s.text_caret;
    const auto covered = edit::selection_words(words, {c.word_a, c.char_a}, {c.word_b, c.char_b});
    // The caret's character ends are returned when nothing else is selected and it covers no
    // words, or when it covers the same words as the word selection. If the caret covers words 2
    // to 3 and the selection is 2 to 4, the selection wins and gives whole words. Covered words
    // without a word selection give no range.
    bool caret_wins = !s.word_selection && !covered;
    if (s.word_selection && covered) {
      const auto lo = std::min(s.word_selection->first, s.word_selection->last);
      const auto hi = std::max(s.word_selection->first, s.word_selection->last);
      caret_wins = lo == covered->first && hi == covered->second;
    }
    if (caret_wins) return CharRange{c.word_a, c.char_a, c.word_b, c.char_b};
  }
  if (!s.word_selection) return std::nullopt;
  const auto lo = std::min(s.word_selection->first, s.word_selection->last);
  const auto hi = std::min(std::max(s.word_selection->first, s.word_selection->last), n - 1);
  // Only the upper end was held to the last word, so a selection lying wholly past the end shows
  // up here as lo above hi.
  if (lo > hi) return std::nullopt;
  return CharRange{lo, 0, hi, char_count(words[hi])};
}

std::size_t cut_words_in_selection(const EditorState& s) {
  const auto range = selected_word_range(s);
  if (!range) return 0;
  std::size_t cut = 0;
  for (std::size_t i = range->first; i <= range->second; ++i) {
    // Whether a word is cut is not stored on the word; it is worked out from the current slices.
    if (!transcript::word_in_slices(s.project.slices, s.transcript->words[i])) ++cut;
  }
  return cut;
}

std::size_t fillers_in_edit(const EditorState& s, bool with_phrases) {
  if (!s.transcript) return 0;
  const auto& words = s.transcript->words;
  std::size_t count = 0;
  for (std::size_t i : transcript::filler_indices(s.transcript->language, words, with_phrases)) {
    // Fillers whose footage is already cut are left out of the count.
    if (i < words.size() && transcript::word_in_slices(s.project.slices, words[i])) ++count;
  }
  return count;
}

namespace {
// Sessions that hold no footage have nothing to hear.
bool has_footage(const EditorState& s, const TakeSpan& take) {
  return std::find(s.placeholder_sessions.begin(), s.placeholder_sessions.end(), take.id) ==
         s.placeholder_sessions.end();
}
}  // namespace

std::vector<TakeToTranscribe> takes_without_transcript(const EditorState& s) {
  std::vector<TakeToTranscribe> out;
  // Coverage is checked on a copy whose sessions were filled in from the take spans, not on the
  // stored transcript. With no transcript there is no copy, and every take with footage is listed.
  std::optional<Transcript> covered = transcript_with_sessions(s, false);
  for (const TakeSpan& take : s.take_spans()) {
    if (!has_footage(s, take) || (covered && covered->has_session(take.id))) continue;
    out.push_back({take.id, take.source_start_ms, take.source_end_ms});
  }
  return out;
}

// With all set, takes that already have a transcript are listed again; those without footage are
// still left out.
std::vector<TakeToTranscribe> takes_to_transcribe(const EditorState& s, bool all) {
  if (!all) return takes_without_transcript(s);
  std::vector<TakeToTranscribe> out;
  for (const TakeSpan& take : s.take_spans()) {
    if (has_footage(s, take)) out.push_back({take.id, take.source_start_ms, take.source_end_ms});
  }
  return out;
}

// None both when the whole recording is asked for and when there is no transcript.
std::optional<Transcript> transcript_with_sessions(const EditorState& s, bool whole) {
  if (whole || !s.transcript) return std::nullopt;
  Transcript copy = *s.transcript;
  copy.fill_missing_sessions(s.take_spans());
  return copy;
}

}  // namespace edits

namespace transcript_edit {
std::string word_count_label(std::size_t n) { return fmt::format("{} word{}", n, n == 1 ? "" : "s"); }
}  // namespace transcript_edit

}  // namespace palvoro
