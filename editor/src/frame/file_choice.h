#pragma once
// The frame's side of the pending file choice: acting on the answers of the
// editor's choosers by their purpose.

#include <optional>

#include "editor/src/session/editor.h"

namespace palvoro::frame {

// Frame step: takes the pending choice's answer when it came and acts on it
// by purpose; an answer after the project closed is dropped.
void poll_file_choice(Editor& editor, ui_kit::Host& host);

// The subtitles of the open project written to the chosen file (the name
// made ".srt" without overwriting, see `captions_target`); the toast says
// where. Returns the path written.
std::optional<std::filesystem::path> export_captions(Editor& editor, const std::filesystem::path& chosen);

}  // namespace palvoro::frame
