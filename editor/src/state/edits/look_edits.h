#pragma once
// Edits of the look and small edits beside them: the crop tool's draft and
// commit, showing every hidden shortcut key, refitting slide lengths, moving
// narration lines, swapping a take, whether narration can serve as
// captions, and a picture pasted from the clipboard onto a slide.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/error.h"

namespace palvoro {

struct EditorState;

namespace edits {

// Opens the crop tool on the look's crop (nothing when it is open already).
void begin_crop(EditorState& s);
// Closes the crop tool and commits its rectangle as "Crop"; false when the
// tool was closed or the crop did not change.
bool commit_crop(EditorState& s);

// Empties the list of hidden shortcut keys as its own undo step "Show all
// shortcuts"; the number of keys that were hidden.
std::size_t show_all_shortcuts(EditorState& s);

// Refits the slide slices to their reading time and narration under
// `label`; false when no length changed.
bool refit_slide_lengths(EditorState& s, const std::string& label);
// Moves narration lines (id, output ms) as one step "Move narration"; ids
// not found and times that are not numbers are skipped.
void move_narration_clips(EditorState& s, std::span<const std::pair<std::uint64_t, double>> moves);
// Shows the take `to` where the take `shown` is shown now, as one step
// "Swap take", selecting the new take's clip; unknown ids change nothing.
void swap_take(EditorState& s, std::uint64_t shown, std::uint64_t to);
// Narration may serve as captions and at least one line has audio that
// matches its text and voice.
bool narration_captions_ready(const EditorState& s);
// There is something to caption: transcript words, or narration lines while
// narration is captioned.
bool has_caption_source(const EditorState& s);
// The captions the stage shows, as SubRip text: the transcript's words and,
// while narration is captioned, the narration lines; empty when nothing maps
// onto the edit.
std::string captions_srt(const EditorState& s);

inline constexpr std::uint32_t kMaxPastedSide = 8192;
inline constexpr std::size_t kMaxPastedBytes = 64u << 20;
// This user's private folder for this run, "palvoro-<kind>-<uid>-<pid>" in
// the temporary folder, made 0700; refused when something else holds the
// name.
std::filesystem::path private_folder_path(std::string_view kind);
Result<std::filesystem::path> private_folder(std::string_view kind);
// A clipboard picture (RGBA rows, 4 bytes a pixel) added to a slide as a
// picture element ("Add slide element"). Errors: "Clipboard picture is too
// large", "Clipboard picture has invalid dimensions", the file system's, the
// element's. The written file stays only while the project has no folder.
Result<std::uint64_t> paste_clipboard_picture(EditorState& s, std::uint64_t slide_id, std::uint32_t width,
                                              std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace edits
}  // namespace palvoro
