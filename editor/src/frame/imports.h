#pragma once
// The editor's import slot: a video added to the open project runs as the
// import job while its sheet shows, and its result is taken in here.

#include <filesystem>

#include "editor/src/session/editor.h"

namespace palvoro::frame {

// Starts adding `video` to the open project as a new part (the checks of
// `editing::add_video_file` already passed). A start that fails says so in
// a toast and leaves the slot free.
void start_adding_video(Editor& editor, const std::filesystem::path& video);

// Frame step: polls the running import, draws its sheet while it runs and
// acts on its end; the slot is freed whatever the outcome.
void poll_import(Editor& editor, ui_kit::Ui& ui);

// Frame step: while an agent's edit is applied a slice a frame, a sheet
// says whose edit it is and how far it got, and holds the person's own
// edits back until it is done; its Stop puts everything back.
void show_agent_batch(Editor& editor, ui_kit::Ui& ui);

// The success toast's title for an added video: “name”, or "the video".
std::string added_video_title(const std::filesystem::path& video);

}  // namespace palvoro::frame
