#pragma once
// How speech is recognised: the recogniser, the spoken language and the key
// terms whose spellings it should prefer. Shown on the word editor's card
// before there is a transcript and in the "Transcription" menu, which also
// starts transcriptions.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/src/state/transcription_request.h"
#include "transcribe/src/lib/engine.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;

namespace transcript_ui {

struct TranscriptionChoices {
  std::optional<transcribe::Engine> engine;  // none: the default engine
  std::optional<std::string> language;       // a code, a locale or "auto"; none: "auto"
  std::optional<std::string> key_terms;      // comma-separated spellings; none: the transcript's
  transcribe::Engine chosen_engine() const { return engine.value_or(transcribe::Engine::default_engine()); }
};

// The three choices at `width`; a change is kept at once (a new engine
// forgets the language).
void recogniser_settings(ui_kit::Ui& ui, TranscriptionChoices& choices, float width);

// "Detected language" for "auto" or nothing; "English", "English (US)" for
// en-US or en_US; a code whose language is unknown, unchanged.
std::string language_label(std::string_view code);

// A speech model being taken from a folder the person picked: the folder
// chooser, then the copy or conversion on its own thread.
struct ModelFolderImport;
// The menu item that starts it: "Use a model from a folder…".
inline constexpr const char* kModelFolderItem = "Use a model from a folder\u2026";
// Once a frame: takes the chooser's answer and starts the import; when the
// import ends, chooses its engine and tells the person.
void poll_model_folder(std::shared_ptr<ModelFolderImport>& import, TranscriptionChoices& choices, Editor& editor);
// True while a folder's model is being copied or converted.
bool importing_model(const std::shared_ptr<ModelFolderImport>& import);

// The menu's transcribe item: "Transcribe 1 new take", "Transcribe 3 new takes".
std::string new_takes_label(std::size_t n);
// The "Transcription" menu's contents: the settings and the two transcribe
// items; true when an item was chosen (the menu closes).
bool transcription_menu(ui_kit::Ui& ui, Editor& editor);

// What a transcription of the open project is asked to do, from the person's
// choices, the transcript's key terms (or `key_terms` when given) and the
// speaker notes' names.
TranscriptionRequest transcription_request(Editor& editor, bool all_takes,
                                           std::optional<std::string> key_terms = std::nullopt);

}  // namespace transcript_ui
}  // namespace palvoro
