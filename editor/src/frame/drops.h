#pragma once
// Files dropped on the editor window while a project is open: what each
// drop is (a preset, a video to add, a project or recording to open, slides
// from a deck) and the toast when it is none of them.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/src/session/editor.h"

namespace palvoro::frame {

enum class DropRoute : std::uint8_t { Preset, Video, Open, Deck, NotRecording, Nothing };

// Several files or one PDF go to the deck when each is a PDF or a picture
// and nothing is being recorded; otherwise the first file decides. A video
// must be a file: a folder named like one is judged as a folder.
DropRoute route_drop(std::span<const std::filesystem::path> files, bool recording);

// Whether drops are discarded this frame (a sheet, the palette or the
// speech clean-up is up).
bool drops_held_back(const Editor& editor);
// Carries a frame's drops out (with a project open).
void handle_drops(Editor& editor, ui_kit::Host& host, const std::vector<std::string>& dropped);

// Where chosen captions are written: the chosen path when it already ends
// in ".srt" (the dialog asked about replacing it); otherwise the name with
// ".srt", or, when that file exists, the first free " 2", " 3", … name,
// so nothing is overwritten unasked.
std::filesystem::path captions_target(const std::filesystem::path& chosen);

}  // namespace palvoro::frame
