#pragma once
// Edits run as one undo step around a caller's work (an agent's batch of
// operations, an item replacement), the small edits by id those batches and
// the panels share (a zoom's fields or the whole zoom, camera takes,
// voiceover takes, a sound track's clean-up preset), "Tidy up", and reading
// the speaker notes again.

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

// The label the next commit takes (in place of one already pending).
void set_pending_label(EditorState& s, const std::string& label);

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

// Applies the operations in order inside one edit group. `apply` returns
// none on success, else the failure, which stops the batch. The result is
// the number of operations applied and no failure, or the index of the
// failing operation and its failure; operations applied before it stay in
// the same undo step, for the caller to keep or undo.
template <class Ops, class Apply>
auto apply_edit_batch(EditorState& s, const Ops& ops, Apply&& apply)
    -> std::pair<std::size_t, decltype(apply(*std::begin(ops)))> {
  EditGroup group(s);
  std::size_t index = 0;
  for (const auto& op : ops) {
    auto failure = apply(op);
    if (failure) return {index, std::move(failure)};
    ++index;
  }
  return {index, {}};
}

// Runs `work` (the item replacement) inside one edit group and returns what
// it returns.
template <class Work>
auto replace_items_grouped(EditorState& s, Work&& work) -> decltype(work()) {
  EditGroup group(s);
  return work();
}

// The zoom's level and mode when given and `instant` always, under the
// pending label; an unknown id records nothing.
void set_zoom_fields(EditorState& s, std::uint64_t id, std::optional<double> level, std::optional<ZoomMode> mode,
                     bool instant);
// The zoom with this id becomes `zoom` whole, under the pending label.
void replace_zoom(EditorState& s, std::uint64_t id, ZoomItem zoom);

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
