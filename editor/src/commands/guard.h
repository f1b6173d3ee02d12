#pragma once
// Every editor command, from a shortcut, the palette, a menu, a toast button,
// the application or an agent, enters here. The guard refuses it (silently
// or with a toast), carries out the view and file commands itself, or hands
// document edits to `run_command`. Nothing is returned: results reach the
// person through the effect queue.

#include <filesystem>
#include <optional>

#include "editor/src/session/editor.h"

namespace palvoro {

namespace workflow {
void guard_command(Editor& editor, ui_kit::Host& host, EditorCommand command);
void toggle_play(Editor& editor);
void new_blank_project(Editor& editor);
void open_other_project(Editor& editor, std::optional<std::filesystem::path> folder);
void save_project(Editor& editor, bool as_new);
// The tab show and toggle rules of the inspector.
void show_tab(Editor& editor, InspectorTab tab);
void toggle_tab(Editor& editor, InspectorTab tab);
}  // namespace workflow

namespace audio_commands {
// Takes the clip volume and voiceover commands; false for any other.
bool guard(Editor& editor, EditorCommand command);
}  // namespace audio_commands

namespace commands {
// Edits and navigation on the open project; view, file and menu commands
// are the guard's and are ignored here. `frame_ms`: one output frame.
void run_command(Editor& editor, EditorCommand command, double frame_ms);
}  // namespace commands

}  // namespace palvoro
