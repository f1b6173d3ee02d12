#pragma once
// Pictures, logos and songs chosen in the desktop's file chooser: the
// panels ask for a chooser by purpose, and the chosen file becomes the
// camera or frame background, a slide's picture, a logo or a song, each as
// one undo step, or a warning toast that says why not.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "editor/src/session/editor.h"

namespace palvoro::session {

// Each opens its chooser unless one is pending already (then false).
bool ask_camera_background(Editor& editor);
// A slide's picture: slot 0 is its picture (the Before side), 1 the After
// side of a Before / After slide.
bool ask_slide_picture(Editor& editor, std::uint64_t slide_id, std::uint32_t slot);
// A slide's own logo, or the project's logo without a slide.
bool ask_logo(Editor& editor, std::optional<std::uint64_t> slide_id);
// The logo of the slide at this place in the project's slide list.
bool ask_item_logo(Editor& editor, std::size_t index);
// The song at this place of the music (the main song is 0); an index past
// the songs adds one.
bool ask_song(Editor& editor, std::size_t index);

// What the answers do; each needs an open project and does nothing without.
void take_background_picture(Editor& editor, const std::filesystem::path& path, bool camera);
void take_slide_picture(Editor& editor, const FileChoice& choice, const std::filesystem::path& path);
void take_logo(Editor& editor, std::optional<std::uint64_t> slide_id, const std::filesystem::path& path);
void take_item_logo(Editor& editor, std::size_t index, const std::filesystem::path& path);
void take_song(Editor& editor, std::size_t index, const std::filesystem::path& path);

}  // namespace palvoro::session
