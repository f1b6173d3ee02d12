#pragma once
// A video added to the open project's recording as a new take: the session
// reads the recording again and lays the new take at the end of the
// timeline as one undo step.

#include "base/src/error.h"

namespace palvoro {

struct EditorState;

namespace edits {

// Reads the session's recording folder again (after a take was added to it
// on disk), takes the recording's new length and measures its levels again
// for the waveforms. A failure leaves the session as it was.
Status reload_recording(EditorState& s);

// Places the recording's newest take (the highest session index) at the end
// of the timeline under the undo label "Add video". False when the recording
// has no take to place.
bool add_video_part(EditorState& s);

}  // namespace edits
}  // namespace palvoro
