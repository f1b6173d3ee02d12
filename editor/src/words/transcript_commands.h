#pragma once
// The four commands that act on the words selected in the transcript: hide
// from captions, restore cut words, correct the text and start or join a
// paragraph. Each checks there is something to act on, runs the edit and
// says what to show.

#include <functional>
#include <optional>
#include <string>

#include "editor/src/session/catalogue.h"

namespace palvoro {

struct EditorState;

namespace transcript_ui {

struct TranscriptCommandOutcome {
  std::optional<std::string> status;  // the edit's own message, shown with Undo
  struct Toast {
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const Toast&) const = default;
  };
  std::optional<Toast> toast;  // a refusal, shown for 4.5 s
};

// True for the commands handled here.
bool is_transcript_command(EditorCommand command);

// `begin_correction` opens the correction of the selected words and says
// whether it could.
TranscriptCommandOutcome run_transcript_command(EditorState& s, EditorCommand command,
                                                const std::function<bool()>& begin_correction);

}  // namespace transcript_ui
}  // namespace palvoro
