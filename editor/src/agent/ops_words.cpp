// Handlers of the operations that edit through the transcript.

#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/edit_prepare.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/transcript/edit.h"

namespace palvoro::agents::ops {

namespace {

using Indexes = std::vector<std::size_t>;

// Checks the range against the transcript as the batch read it, not against the one now in the
// state, and yields either the word indexes or the text that says why the range is refused. Each
// handler below that takes word numbers starts here.
Refd<Indexes> words_as_read(const EditBatch& b, std::uint64_t from, std::uint64_t to) {
  return word_range(b.read.words.size(), from, to);
}

// The words of the current transcript from..to, when it still holds them.
bool transcript_holds(const EditorState& s, std::size_t last) {
  // The highest index is enough to test, since the lower ones of a range then fit too.
  return s.transcript && last < s.transcript->words.size();
}

}  // namespace

// The other handlers report in the same way: a returned string refuses the operation, while
// nullopt accepts it. An operation that finds nothing to change is accepted and leaves a note in
// the batch.
OpResult cut_words(EditBatch& b, EditorState& s, const Op::CutWords& op) {
  auto range = words_as_read(b, op.from_word, op.to_word);
  if (auto* why = std::get_if<std::string>(&range)) return std::move(*why);
  if (!edits::delete_words(s, std::get<Indexes>(range))) {
    report::add_note(b, fmt::format("Words {}\u2013{} were already cut.", op.from_word, op.to_word));
  }
  return std::nullopt;
}

OpResult restore_words(EditBatch& b, EditorState& s, const Op::RestoreWords& op) {
  auto range = words_as_read(b, op.from_word, op.to_word);
  if (auto* why = std::get_if<std::string>(&range)) return std::move(*why);
  const auto& indexes = std::get<Indexes>(range);
  bool restored = false;
  // The range was checked against the words as read, so it is checked again here before the
  // current transcript is indexed. back() relies on the list not being empty.
  if (transcript_holds(s, indexes.back())) {
    // The new slice list is worked out beside the current one and committed only if it differs, so
    // a restore that changes nothing makes no commit.
    auto next = edit::restore_words(s.project.slices, s.take_spans(), s.transcript->words, indexes);
    if (next != s.project.slices) {
      edits::commit(s, "Restore words", ProjectChange::slices(s.project, std::move(next)));
      restored = true;
    }
  }
  // Reached both when the slices came out the same and when the current transcript is missing or
  // too short for the range.
  if (!restored) {
    report::add_note(b, fmt::format("Words {}\u2013{} weren't brought back: they play already, or are in a take the edit "
                                    "doesn't use.",
                                    op.from_word, op.to_word));
  }
  return std::nullopt;
}

OpResult correct_words(EditBatch& b, EditorState& s, const Op::CorrectWords& op) {
  auto range = words_as_read(b, op.from_word, op.to_word);
  if (auto* why = std::get_if<std::string>(&range)) return std::move(*why);
  const std::string_view text = unicode::trim(op.text);
  // Tested after trimming, so a text of blanks alone is refused as well.
  if (text.empty()) return std::string("text is empty (cut_words removes words)");
  // The edit takes the two ends of the range, both included, so the index list served only to
  // validate them.
  const auto first = static_cast<std::size_t>(op.from_word);
  const auto last = static_cast<std::size_t>(op.to_word);
  if (!edits::correct_words(s, first, last, text)) {
    report::add_note(b, fmt::format("Words {}\u2013{} already say that.", op.from_word, op.to_word));
  }
  return std::nullopt;
}

OpResult caption_words(EditBatch& b, EditorState& s, const Op::CaptionWords& op) {
  auto range = words_as_read(b, op.from_word, op.to_word);
  if (auto* why = std::get_if<std::string>(&range)) return std::move(*why);
  if (!edits::set_words_hidden(s, std::get<Indexes>(range), op.hidden)) {
    report::add_note(b, fmt::format("Words {}\u2013{} were already {} the captions.", op.from_word, op.to_word,
                                    op.hidden ? "hidden from" : "in"));
  }
  return std::nullopt;
}

// Sets a wanted state on top of an edit that can only toggle, so the present state has to be known
// first.
OpResult paragraph(EditBatch& b, EditorState& s, const Op::Paragraph& op) {
  auto range = words_as_read(b, op.word, op.word);
  if (auto* why = std::get_if<std::string>(&range)) return std::move(*why);
  const auto i = static_cast<std::size_t>(op.word);
  const auto already = [&](bool starts) {
    report::add_note(b, fmt::format("Word {} {} a paragraph already.", op.word, starts ? "starts" : "doesn't start"));
    return std::nullopt;
  };
  // Without such a word in the current transcript, a request for no break already holds and gets a
  // note, while a request for a break is refused with the current word count, 0 if there is no
  // transcript.
  if (!transcript_holds(s, i)) {
    if (!op.start) return already(false);
    return fmt::format("there is no word {} (the transcript has {})", op.word, s.transcript ? s.transcript->words.size() : 0);
  }
  const auto starts = edit::paragraph_starts(s.transcript->words);
  // binary_search needs the starts in ascending order.
  const bool now = std::binary_search(starts.begin(), starts.end(), i);
  // This must come before the toggle: if word 5 already starts a paragraph and a start is asked
  // for, toggling would take the break away.
  if (now == op.start) return already(now);
  // The word editor's own toggle: it keeps the automatic value wherever the
  // pause rule already gives the wanted break.
  if (!edits::toggle_paragraph(s, i)) return std::string("the first word always starts a paragraph");
  return std::nullopt;
}

OpResult clean_up_speech(EditBatch& b, EditorState& s, const Op::CleanUpSpeech& op) {
  // Coughs are heard in the recording's sound, not written in the transcript:
  // the edit listens for them before its operations run, once per recording.
  static const std::vector<TimeRange> kNone;
  // heard_sounds is dereferenced only once coughs_heard has agreed. Otherwise the plan is made
  // from an empty list, and the other kinds of cleanup still work.
  const std::vector<TimeRange>& sounds = op.noises && coughs_heard(s) ? s.heard_sounds->second : kNone;
  // Filler phrases of several words ("you know", "I mean") count as fillers.
  const auto plan = edits::speech_cleanup_plan(s, sounds, true);
  if (!plan) return std::string("the project isn't transcribed yet (call transcribe)");
  // A kind that is switched off counts as zero even if the plan found some, so the total covers
  // only what was asked for.
  const std::size_t fillers = op.fillers ? plan->fillers.size() : 0;
  const std::size_t repeats = op.repeats ? plan->repeated_lines.size() : 0;
  const std::size_t false_starts = op.false_starts ? plan->false_starts.size() : 0;
  // Coughs come in two lists of the plan: 2 noise gaps and 1 noise count as 3.
  const std::size_t noises = op.noises ? plan->noise_gaps.size() + plan->noises.size() : 0;
  const std::size_t pauses = op.pauses ? plan->long_pauses : 0;
  const std::size_t total = fillers + repeats + false_starts + noises + pauses;
  // Finding nothing is a note and not a refusal, and the edit isn't called at all.
  if (total == 0) {
    report::add_note(b, "Clean up speech found nothing to cut.");
    return std::nullopt;
  }
  // The same switches as in the counts above, in the order the struct takes them. If the two
  // disagreed, the note would report cuts that weren't made.
  const CleanupChoices kinds{op.fillers, op.repeats, op.false_starts, op.noises, op.pauses};
  if (!edits::clean_up_speech(s, *plan, kinds)) return std::string("that would cut everything");
  // These numbers come from the plan, not from the edited project: 3 fillers and 1 long pause give
  // a total of 4.
  report::add_note(b, fmt::format("Cleaned up {} thing{} (fillers {}, lines said twice {}, false starts {}, coughs {}, "
                                  "long pauses {}).",
                                  total, report::plural(total), fillers, repeats, false_starts, noises, pauses));
  return std::nullopt;
}

}  // namespace palvoro::agents::ops
