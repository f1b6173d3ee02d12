#pragma once
// The frame's side of the pending file choice: opening the editor's
// choosers (one at a time) and acting on their answers.

#include <optional>

#include "editor/src/frame/editor.h"

namespace palvoro::frame {

// Each opens its chooser unless one is pending already (then nothing
// happens and false is returned).
// Save the project under a new name; `after` runs once it is saved.
bool ask_save_as(Editor& editor, std::optional<EditorCommand> after = std::nullopt);
bool ask_video_to_add(Editor& editor);
bool ask_project_to_open(Editor& editor);
bool ask_captions_file(Editor& editor);
// A deck (a PDF or pictures) that comes in as page slides.
bool ask_deck_files(Editor& editor);
// The video's background picture; a chosen picture becomes the background
// as one undo step, a file that is not a picture says so.
bool ask_background_picture(Editor& editor);
void set_background_picture(Editor& editor, const std::filesystem::path& path);
// Any other purpose, with the chooser built by the caller's builder.
bool ask(Editor& editor, FileChoice choice);

// Frame step: takes the pending choice's answer when it came and acts on it
// by purpose; an answer after the project closed is dropped.
void poll_file_choice(Editor& editor, ui_kit::Host& host);

// The subtitles of the open project written to the chosen file (the name
// made ".srt" without overwriting, see `captions_target`); the toast says
// where. Returns the path written.
std::optional<std::filesystem::path> export_captions(Editor& editor, const std::filesystem::path& chosen);

}  // namespace palvoro::frame
