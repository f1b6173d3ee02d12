#pragma once
// The edit group that makes a caller's work one undo step, the edits by id
// the agents and the panels share (camera takes, voiceover takes, a sound
// track's clean-up preset), "Tidy up", and reading the speaker notes again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "editor/src/state/editor_state.h"
#include "project/src/audio_tracks.h"
#include "project/src/callouts.h"
#include "project/src/tidy.h"
#include "project/src/zooms.h"

namespace palvoro::edits {

// Opens an edit group (one level deeper inside an open one) and closes it
// again when it goes out of scope: every commit in between is one undo step.
class EditGroup {
 public:
  explicit EditGroup(EditorState& s) : s_(s) { s_.begin_edit_group(); }
  ~EditGroup() { s_.end_edit_group(); }
  EditGroup(const EditGroup&) = delete;
  EditGroup& operator=(const EditGroup&) = delete;

 private:
  EditorState& s_;
};

// "Delete camera take" / "Delete {n} camera takes" (n: the ids given). Ids
// that match nothing record nothing and leave no label pending.
void delete_camera_takes(EditorState& s, std::span<const std::uint64_t> ids);
// "Delete voiceover take" / "Delete voiceover takes", by the ids given.
void delete_voiceover_takes(EditorState& s, std::span<const std::uint64_t> ids);

// A sound track's clean-up preset (track 0 microphone, 1 system, 2 external
// device); none for a track without settings.
TrackPreset track_preset(const EditorState& s, unsigned track);
// Whether a preset takes the background noise out, and the name of the voice
// it gives.
bool removes_noise(TrackPreset preset);
std::string_view voice_name(TrackPreset preset);
// "Remove background noise", "Keep background noise" or "Voice: {name}".
std::string track_preset_label(TrackPreset from, TrackPreset to);
// Sets the track's preset, adding its settings (volume 1, not muted) when it
// has none; a discrete step.
void set_track_preset(EditorState& s, unsigned track, TrackPreset preset);

// The callouts that show nothing for a look made of words: those whose shown
// text is blank. 0 for the looks that draw a shape.
std::size_t count_wordless(std::span<const Callout> callouts, CalloutLook look);

// Removes the camera layouts and zooms that show only for a moment, as one
// step "Tidy up" of its own; the tidied lists and the counts. Nothing to
// tidy records nothing.
TidyResult tidy_up(EditorState& s);

// Reads the speaker notes of the recording's sessions again and drops what
// was worked out from the old ones.
void reload_speaker_notes(EditorState& s);

}  // namespace palvoro::edits
