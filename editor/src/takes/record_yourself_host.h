#pragma once
// Recording yourself in the editor session: its one flow, made on first
// use, and opening it from the "Record yourself" command, an agent or an
// import. The frame draws it each frame over the panels.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/src/session/editor.h"

namespace palvoro {
class RecordYourself;
}

namespace palvoro::takes {

// Lets the flow pause and play the edit the way the play command does.
void bind_playback(Editor& e, RecordYourself& flow);
// The session's flow, made on first use.
RecordYourself& record_yourself_of(Editor& e);
// Whether the flow is open (sheet, countdown or take), and whether a take runs.
bool record_yourself_open(const Editor& e);
bool recording_yourself(const Editor& e);
// Whether anything records into the open project: a part, a voiceover, a
// take or the flow above.
bool recording_into_project(const Editor& e);
// "Record yourself": opens the flow for the open project.
void start_record_yourself(Editor& e);
// Opens the flow over [start_ms, end_ms] of the output, naming what is
// presented (`present_with` 0 camera, 1 just the voice, 2 the person's
// choice). A sheet nobody has answered yet gives way to the new one; false,
// and nothing opens, while a countdown or a take runs.
bool open_record_yourself_over(Editor& e, double start_ms, double end_ms, std::optional<std::string> name,
                               std::uint8_t present_with);

}  // namespace palvoro::takes
