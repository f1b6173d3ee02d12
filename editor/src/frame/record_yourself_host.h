#pragma once
// The editor frame's side of recording yourself: the one flow of the editor
// session, opening it from the "Record yourself" command, and drawing it
// each frame over the panels with the stage's picture and player.

#include "editor/src/frame/editor.h"

namespace palvoro {
class RecordYourself;
}

namespace palvoro::frame {

// The session's flow, made on first use.
RecordYourself& record_yourself_of(Editor& e);
// Whether the flow is open (sheet, countdown or take), and whether a take runs.
bool record_yourself_open(const Editor& e);
bool recording_yourself(const Editor& e);
// "Record yourself": opens the flow for the open project.
void start_record_yourself(Editor& e);
// Once a frame, over the panels.
void show_record_yourself(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::frame
