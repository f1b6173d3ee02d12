#pragma once
// The recording's parts as the strip and the agents change them: takes left
// out of the video, removing and adding a part, and the joins' transitions.

#include <cstddef>
#include <optional>
#include <vector>

#include "project/src/takes.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::parts {

// Takes that no slice of the timeline uses.
std::vector<TakeSpan> takes_not_in_video(const EditorState& s);
// Takes the part at `position` out (not the last one): one undo step
// "Remove part". False when refused.
bool remove_part(EditorState& s, std::size_t position);
// Puts a whole take back at the end at normal speed: one undo step
// "Add part", its clip selected.
bool add_part(EditorState& s, std::uint64_t take_id);
// Plays a whole take alone on a one-clip timeline from its start, keeping
// the project's playhead, selection and words selection to restore when
// the preview ends (`EditorState::apply_pending_seek`). False for a take
// the recording does not hold.
bool preview_take(EditorState& s, std::uint64_t take_id);
// The take the preview plays, none while nothing is previewed.
std::optional<std::uint64_t> previewed_take(const EditorState& s);
// Joins whose own transition differs from what the look gives there.
std::size_t custom_join_count(const EditorState& s);
// The current length of transitions, none when no join really moves.
std::optional<double> transition_speed(const EditorState& s);
// Every transition length of the look and of the joins' own transitions
// (not the short smoothing of cuts) set to `ms`: one undo step
// "Transition speed".
void set_transition_speed(EditorState& s, double ms);

}  // namespace palvoro::parts
