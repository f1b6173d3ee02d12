#pragma once
// The transcript panel: where the person edits the video by editing its
// words. A header with the clean-up and status rows, the flowing words, a
// footer with the selection's count and buttons, and the small popup in
// which selected words are retyped. It changes the project only through the
// transcript edits and the editor's commands.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/src/words/recogniser_settings.h"
#include "editor/src/words/word_layout.h"
#include "project/src/narration.h"
#include "project/src/shared_list.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;
struct EditorState;
namespace edits {
struct NotesAlignment;
}

namespace transcript_ui {

struct CorrectionState {
  std::string text;
  std::size_t first = 0;  // the words the text replaces
  std::size_t last = 0;
  // Characters of `text` selected when the field opens, the caret at the
  // second; without them the caret goes to the end.
  std::optional<std::pair<std::size_t, std::size_t>> preselected;
  bool focused = false;  // the field was given the keyboard once
  bool apply = false;    // set by Enter or "Apply"
  bool cancel = false;   // set by Escape or "Cancel"
};

// The correction popup's contents in an area `width` wide: the title, the
// two-row field bound to the text and the footer, which set `apply` or
// `cancel`. `popup` scopes the field's id.
namespace word_correction {
void body(ui_kit::Ui& ui, float width, ui_kit::Color title, ui_kit::Id popup, CorrectionState& c,
          ui_kit::Color footer_colour);
void footer(ui_kit::Ui& ui, float width, ui_kit::Color colour, CorrectionState& c);
}  // namespace word_correction

// The transcription this panel started, as it follows it.
struct TranscriptionWatch {
  bool running = false;
  bool whole = true;          // the whole recording, not only new takes
  bool had_transcript = false;
  bool cancelled = false;
  std::size_t takes = 0;      // how many it transcribes
};

// What the panel works out from the words once per change of the project,
// the words or the width, not every frame.
struct WordFrameCache {
  std::uint64_t edit_revision = ~0ull;
  std::uint64_t transcript_revision = ~0ull;
  std::uint64_t session = ~0ull;
  float width = -1;
  bool phrases = false;
  std::vector<std::size_t> fillers;
  std::vector<std::size_t> maybe_fillers;
  std::size_t fillers_in_edit = 0;
  std::vector<char> in_edit;
  std::size_t words_in_edit = 0;
  std::size_t new_takes = 0;
  std::string status;  // the engine and the language, as the header shows them
  std::vector<RestartMark> restarts;
  std::unordered_map<std::size_t, std::size_t> restart_of_word;
  std::vector<NarrationLineView> lines;
  std::vector<LayoutRow> rows;
  PlacedRows placed;
  std::shared_ptr<const edits::NotesAlignment> notes;  // the alignment `skipped` was made from
  std::vector<SkippedNoteLine> skipped;
  // What the above were worked out from: a change that leaves all of it as
  // it was (hiding a word, a confidence) keeps them.
  std::vector<Word> words;
  SharedList<Slice> slices;
  std::vector<NarrationClip> narration;
  std::vector<std::string> dismissed;
  std::size_t takes = 0;
};

struct TranscriptPanelState {
  WordFrameCache cache;
  TranscriptionChoices choices;
  TranscriptionWatch job;
  std::optional<std::string> job_error;  // the last run's failure, shown in the empty view
  WordDragState drag;
  double last_playhead_ms = -1;
  bool phrases = false;  // multiword filler phrases count as fillers
  std::optional<CorrectionState> correction;
  float scroll = 0;
  float content_height = 0;
  std::shared_ptr<ModelFolderImport> model_folder;
};

// The editor's panel state, made when first asked for.
TranscriptPanelState& panel_of(Editor& editor);

// Opens the correction on the selected words; false without a selection.
bool begin_correction(TranscriptPanelState& panel, const EditorState& s);
// Whether this frame's typing is over the transcript's selection: the Words
// tab shows, no text takes the keyboard, and a selection is there to type
// over (a leading space or a command key types nothing there).
bool takes_typing(Editor& editor, const ui_kit::Host& host);
// Opens the correction with the selection typed over: the touched words'
// text with `typed` in place of the selected characters, the caret after it.
bool begin_typing_over(TranscriptPanelState& panel, const EditorState& s, std::string_view typed);

// The footer's count: "3 words selected" or "120 of 140 words in the edit"
// (`heard`: the words in the edit).
std::string footer_text(const EditorState& s, std::size_t heard);
// The clean-up button's hover text.
std::string cleanup_tooltip(std::size_t fillers, std::size_t restarts);

// Starts transcribing every take, or with `new_takes_only` the takes the
// transcript does not cover yet; says why when nothing starts.
void start_transcription(TranscriptPanelState& panel, Editor& editor, bool new_takes_only);
// The "transcribe" and "transcribe-new-takes" commands: the Words tab shows,
// and a missing speech model is said before anything starts.
void transcribe_command(Editor& editor, bool new_takes_only, bool download = false);
// Once a frame: notices the end of a run and tells the person.
void poll_transcription(TranscriptPanelState& panel, Editor& editor);
// What the panel says of a failed transcription, from the recogniser's
// technical detail (which goes to the log): a model download that found no
// server is said in plain words, with the way to try again.
std::string transcription_failure_text(const std::string& detail);
// The finished run's toast detail when speaker notes were compared:
// "120 words · 2 names spelled as in your notes · every line of your notes said".
std::string notes_detail(std::size_t words, std::size_t respelled, std::size_t skipped);

// Draws the panel in `area` for one frame.
void words(TranscriptPanelState& panel, ui_kit::Ui& ui, ui_kit::Rect area, Editor& editor);

}  // namespace transcript_ui
}  // namespace palvoro
