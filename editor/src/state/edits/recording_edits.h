#pragma once
// The project kept in line with its recording (its length, and no source
// clip spanning two takes), whether a take is on the timeline, and finding
// the recorded frame under an output time for a slide's picture.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/audio_tracks.h"
#include "project/src/takes.h"
#include "recording-format/src/metadata.h"
#include "project/src/timeline.h"

namespace palvoro {

struct EditorState;
struct Project;

namespace edits {

// Every source slice cut at each take start strictly inside it; each piece
// keeps the slice's settings.
std::vector<Slice> split_at_takes(std::span<const Slice> slices, std::span<const TakeSpan> takes);
// The project's recording length and slices brought in line with the loaded
// recording. A repair of the document, outside the undo history.
void sync_recording_length(EditorState& s);

// The kinds of sound the recording holds and its sessions without footage,
// read from its metadata again (both empty when it cannot be read).
void refresh_recording_lists(EditorState& s);
// A recorded part's name: the one the person gave it, else "Part {n}",
// counting from 1 among the takes that still exist and hold footage
// (`placeholders` lists the sessions without). A take the list does not
// hold is counted by its index.
std::string part_label(const Project& project, std::span<const TakeSpan> takes,
                       std::span<const std::uint64_t> placeholders, std::uint64_t id);
// The same over the loaded recording's takes.
std::string part_label(const EditorState& s, std::uint64_t session_index);
// Each sound the recording holds with the project's settings for it (volume
// 1, not muted and no clean-up for one without settings), in the
// recording's order.
struct AudioTrackState {
  AudioKind kind = AudioKind::Microphone;
  double volume = 1.0;
  bool muted = false;
  TrackPreset preset = TrackPreset::None;
  bool operator==(const AudioTrackState&) const = default;
};
std::vector<AudioTrackState> audio_track_states(const EditorState& s);

// How much of the take the timeline shows: 0 none (or an unknown take), 1
// part of it, 2 all of it (to within 1 ms).
int take_presence(const EditorState& s, std::uint64_t take_id);

// A recorded frame under the playhead: the clip, the output time (the last
// frame for the very end) and the recording time.
struct StillPosition {
  std::uint64_t clip_id = 0;
  double output_ms = 0;
  double recording_ms = 0;
  bool operator==(const StillPosition&) const = default;
};
// The frame under output time t, or the sentence that says why there is none.
Result<StillPosition> still_at_playhead(const EditorState& s, double t);
// Puts a captured frame on an Image, Split or Before / After slide (the After
// picture of a Before / After slide when `after`), as one step "Slide
// picture"; the sentence that says why not otherwise.
Status use_frame_on_slide(EditorState& s, std::uint64_t slide_id, bool after, const std::filesystem::path& picture);

}  // namespace edits

}  // namespace palvoro
