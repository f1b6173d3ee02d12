#pragma once
// What every edit operation shares: committing one change under a label,
// sealing outside a group, and the few timeline lookups the edits ask of the
// state.

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "project/src/callouts.h"
#include "project/src/change.h"
#include "project/src/timeline.h"

namespace palvoro {

struct EditorState;

namespace edits {

// Stores the label as the pending one and commits the change at the session
// clock's time; a change that changes nothing records nothing.
void commit(EditorState& s, const std::string& label, ProjectChange change);
// The next edit starts a new undo step, unless an edit group is open.
void seal_unless_grouped(EditorState& s);
// Gives the newest undo step another name (a whole agent batch is named
// this way); nothing happens while the journal is empty.
void rename_newest_undo_step(EditorState& s, const std::string& label);

// The source time at output time t, within the slice that holds it (clamped
// to its end); 1 ms earlier at the very end of a source slice that a hold
// follows; none before 0 and beyond the timeline.
std::optional<double> source_time_at(std::span<const Slice> slices, double t);

// The recording time at which the output up to t ends: on the slice that
// ends at or after t (the earlier one at a boundary), the first slice's start
// at 0; 1 ms inside a recording piece that a hold continues; none before 0
// or beyond the timeline.
std::optional<double> output_end_to_source_ms(std::span<const Slice> slices, double t);

// The recording span that the output span between a and b (either order)
// shows: at least 100 ms where the recording allows; none where no recording
// is shown at its start or the span is empty.
std::optional<std::pair<double, double>> recording_span_of(std::span<const Slice> slices, double a, double b,
                                                           double source_duration_ms);

// The source time the playhead shows on the live slices (a held frame's time
// on a hold), 0 when no recording is shown there.
double playhead_source_ms(const EditorState& s);

// A free place for a new note card at output time t (ms): the spot among
// the fixed candidates that covers least of the notes shown then, the
// camera and the pointer.
Point2 note_spot_at(EditorState& s, double t);

// min(value, bound), keeping value where the minimum is not finite (a bound
// that is not a number counts as none).
double at_most(double value, double bound);

}  // namespace edits
}  // namespace palvoro
