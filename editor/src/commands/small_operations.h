#pragma once
// Small operations the frame and the commands call: adding a video file,
// splitting a narration line's text, the pointer's place inside a
// rectangle, the crop tool's keys.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "editor/src/session/editor.h"
#include "project/src/narration.h"

namespace palvoro {

namespace narration {
}  // namespace narration

namespace ui {
// The pointer's place in the rectangle as fractions 0..1, edges included;
// none while it is outside.
std::optional<std::pair<float, float>> pointer_fraction_in(const ui_kit::Host& host, ui_kit::Rect rect);
}  // namespace ui

namespace editing {
// One more rectangle on the mask, beside its newest one, as one undo step:
// (added, the mask's new count of extra rectangles). A mask holds seven
// extra rectangles at most.
std::pair<bool, std::size_t> add_mask_rect(EditorState& state, std::uint64_t mask_id);
// The camera-layout items a command acts on: the selected ones, else the
// last one whose source range holds the playhead's source time.
std::vector<std::uint64_t> camera_layout_targets(const EditorState& state);

// The busy checks of adding a video, in order; true (with its toast queued)
// when one holds.
bool refuse_adding_video(Editor& editor);
// Starts adding a video to the open project, or refuses with a toast.
// Returns the path to add when every check passed.
std::optional<std::filesystem::path> add_video_file(Editor& editor, const std::filesystem::path& path);

// The crop tool's keys, taken from this frame's presses while the tool is
// open and nothing else has the keyboard: the arrows move the rectangle by a
// recording pixel (ten with Shift) inside the recording, keeping its size;
// Escape closes the tool leaving the crop as it was. Returns whether Enter
// was pressed (the caller then keeps the crop).
bool crop_keys(ui_kit::Host& host, EditorState& state, bool keyboard_busy);
}  // namespace editing

}  // namespace palvoro
