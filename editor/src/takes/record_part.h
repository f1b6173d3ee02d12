#pragma once
// The editor's side of recording a part itself: starting a take recorder
// for the open project, polling it each frame, its floating panel, and
// taking the finished takes into the edit.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "editor/src/state/editor_state.h"

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::takes {

// Starts recording a new part (camera and microphone as the recording has
// them); it goes where `edits::record_target` says at the start. A take
// already running is dropped first. A failure becomes the "Couldn’t start recording" toast.
void record_next_part(Editor& e);
// The same with the camera and microphone the person chose (each only when
// the recording has it).
void record_next_part(Editor& e, bool camera, bool microphone);

// Records the take again (camera and microphone as that take had them);
// the new take stands where the old one did.
void record_part_again(Editor& e, std::uint64_t take_id);
// The same with the camera and microphone the person chose (each only when
// that take had it).
void record_part_again(Editor& e, std::uint64_t take_id, bool camera, bool microphone);

// "Re-record this part…" from a timeline menu or "Record this part again"
// in the parts list: the record-part sheet says which part the new take
// replaces, unless a part or a voiceover is being recorded already.
void ask_record_part_again(Editor& e, std::uint64_t take_id);

// "Re-record this part…" on a clip in the timeline: the same sheet, for the
// run of clips of one take that holds it ("It takes that part's place."); the
// new take replaces that run.
void ask_record_run_again(Editor& e, std::size_t clip_index);
// Records the run's take again in place of the run from `first` to `last`.
void record_run_again(Editor& e, const Slice& first, const Slice& last, bool camera, bool microphone);

// "Re-record this part" on a clip's panel: the same sheet, for that clip
// alone ("It takes that clip's place."); the new take replaces the clip and
// leaves the rest of its part as it was.
void ask_record_clip_again(Editor& e, std::size_t clip_index);
// Records the clip's take again in place of that clip alone.
void record_clip_again(Editor& e, const Slice& clip, bool camera, bool microphone);

// An agent's request to record a part at `place`. The frame starts it with
// the take recorder on its next logic pass.
struct PartRequestReply {
  std::optional<std::uint64_t> replaced_take;  // the take the part records again
  std::string folder;                          // the recording the part goes into
  bool keeps_sound = false;                    // camera or microphone records with it
  std::vector<std::uint64_t> known_takes;      // every take now, in the project's order
};
// A refusal is the message for the agent ("busy").
std::variant<PartRequestReply, std::string> request_part_recording(Editor& e, const PartPlacement& place);

// The part a recording added to the edit: the one source slice whose take
// is not among `known_takes`, as long as it is untouched.
struct NewPart {
  std::string label;
  double start_s = 0;   // output start, whole milliseconds
  double length_s = 0;  // output length, whole milliseconds
};
// A failure is the reason the waits at its ends were kept.
std::variant<NewPart, std::string> find_new_part(const Editor& e, std::span<const std::uint64_t> known_takes);

// Reads the recording in `folder` again and puts the takes it gained from
// session `first_new_session` on at `where`, as one undo step: how many
// went in (none: nothing was recorded), or why none could (empty: the open
// project is not that recording's).
std::variant<std::size_t, std::string> join_new_takes(Editor& e, const std::filesystem::path& folder,
                                                      std::uint64_t first_new_session, const PartPlacement& where);

// A part thrown away while it recorded still wrote its take into the
// recording in `folder`: reads the recording again so that the take is
// listed among those not in the video. False when the open project is not
// that recording's or it gained no take.
bool list_thrown_away_take(Editor& e, const std::filesystem::path& folder);

// The end of a part the application recorded for the editor
// (`Editor::handed_part`): the takes of `folder` from `first_new_session` on
// go at `where`, with the "Recorded …" toast and its Undo, or `error` is told.
void finish_handed_part(Editor& e, ui_kit::Host& host, const std::filesystem::path& folder,
                        std::uint64_t first_new_session, const PartPlacement& where,
                        const std::optional<std::string>& error);

// Once a frame from the editor's logic: moves the take on, minimises the
// window when recording starts, and on the take's end restores the window
// and takes the new takes in.
void poll_take(Editor& e, ui_kit::Host& host);

}  // namespace palvoro::takes
