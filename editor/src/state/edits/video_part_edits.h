#pragma once
// A video added to the open project's recording as a new take: the session
// reads the recording again and lays the new take at the end of the
// timeline as one undo step.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "project/src/takes.h"

namespace palvoro {

struct EditorState;

namespace edits {

// Reads the session's recording folder again (after a take was added to it
// on disk or the folder moved): the recording's new length, its levels for
// the waveforms, the lists read from it and its speaker notes; source clips
// are split at the take starts outside the undo history. Returns the takes
// that were not there before, in the recording's order. A failure leaves
// the session as it was.
Result<std::vector<TakeSpan>> reload_recording(EditorState& s);

// Where `path` lies once the folder `from` moved to `to`: nothing when it
// lies outside `from`.
std::optional<std::filesystem::path> moved_with(const std::filesystem::path& path, const std::filesystem::path& from,
                                                const std::filesystem::path& to);

// Reads the recording again from where it lies now (`s.project.recording`,
// after the folder `from` moved to `to` with it), for the paths its readers
// open: the takes' video, the pointer images, the cameras. The edit, its
// undo history and its length stay as they are; a waveform still being
// measured in the old place is measured again in the new one, and the
// preview builds its scene anew. When it cannot be read, what was loaded
// stays, its paths inside `from` pointed into `to`, and the reader's error
// is returned.
Status reread_moved_recording(EditorState& s, const std::filesystem::path& from, const std::filesystem::path& to);

// Places the recording's newest take (the highest session index) at the end
// of the timeline under the undo label "Add video". False when the recording
// has no take to place.
bool add_video_part(EditorState& s);

}  // namespace edits

namespace import {
// An existing file, not a folder, whose extension (ASCII letters in any
// case) is mp4, mov or m4v.
bool is_video_path(const std::filesystem::path& path);
}  // namespace import

}  // namespace palvoro
