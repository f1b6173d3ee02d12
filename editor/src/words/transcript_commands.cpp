#include "editor/src/words/transcript_commands.h"

#include <algorithm>

#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/transcript/edit.h"

namespace palvoro::transcript_ui {
namespace {

using Outcome = TranscriptCommandOutcome;

Outcome toast(std::string title, std::optional<std::string> detail = {}) {
  Outcome out;
  out.toast = Outcome::Toast{std::move(title), std::move(detail)};
  return out;
}

Outcome status(std::optional<std::string> message) {
  Outcome out;
  out.status = std::move(message);
  return out;
}

Outcome select_first() { return toast("Select words in the transcript first"); }

}  // namespace

bool is_transcript_command(EditorCommand command) {
  switch (command.tag()) {
    case CommandTag::HideFromCaptions:
    case CommandTag::RestoreWords:
    case CommandTag::CorrectText:
    case CommandTag::ParagraphBreak: return !command.is_menu();
    default: return false;
  }
}

Outcome run_transcript_command(EditorState& s, EditorCommand command, const std::function<bool()>& begin_correction) {
  if (!is_transcript_command(command)) return {};
  if (!s.transcript) return toast("Transcribe the recording first");
  const auto range = edits::selected_word_range(s);
  switch (command.tag()) {
    case CommandTag::HideFromCaptions: {
      if (auto message = edits::toggle_selected_hidden(s)) return status(std::move(message));
      return range ? Outcome{} : select_first();
    }
    case CommandTag::RestoreWords: {
      if (auto message = edits::restore_selected_words(s)) return status(std::move(message));
      if (!range) return select_first();
      if (edits::cut_words_in_selection(s) == 0) return toast("These words are in the edit");
      return toast("Can\u2019t restore these words", "They are in a take the edit doesn\u2019t use.");
    }
    case CommandTag::CorrectText:
      if (!begin_correction || !begin_correction()) return select_first();
      return {};
    case CommandTag::ParagraphBreak: {
      if (!range) return select_first();
      const std::size_t word = range->first;
      const auto starts = edit::paragraph_starts(s.transcript->words);
      const bool started = std::binary_search(starts.begin(), starts.end(), word);
      if (!edits::toggle_paragraph(s, word)) return toast("The first word always starts a paragraph");
      return status(started ? "Joined paragraphs" : "Started a paragraph");
    }
    default: return {};
  }
}

}  // namespace palvoro::transcript_ui
