#pragma once
// Slides and holds on the timeline: a new slide at a slice position or an
// output time, a slide's length following its content again, a hold at an
// output time, and the holds that give narration room to finish.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/cards/motion.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"

namespace palvoro {

struct EditorState;

namespace edits {

// An empty slide of the template (its words to be written), normalised.
SlideItem blank_slide(SlideTemplate kind, std::uint64_t id);

// "Add {template} slide": one step that adds the slide and its slice, selects
// its clip and moves the playhead into it. None while a take is previewed.
// The index is lowered to the number of slices; a time snaps to a slice
// boundary within 150 ms, else splits the clip under it.
std::optional<std::uint64_t> insert_slide_at_index(EditorState& s, SlideTemplate kind, std::size_t index);
std::optional<std::uint64_t> insert_slide_at_time(EditorState& s, SlideTemplate kind, double t);

// "Slide length": the slide follows its content again (no longer fixed), and
// its slices take the fitted length when there is one, as one step.
void fit_slide_length(EditorState& s, std::uint64_t slide_id);
// When the slide's points come in as they are said: the moments (ms from
// the slide's start) the narration and the takes over it say them; none
// when its points are not tied to spoken words. Reads the takes' word files.
std::optional<std::vector<double>> spoken_point_cues(const EditorState& s, std::uint64_t slide_id);

// "Hold frame": a frozen frame of `length_ms` at output time t, an undo step
// of its own; its clip is selected and the playhead put 1 ms into it. The
// index of the hold slice, none while a take is previewed or where no frame
// can be held.
std::optional<std::size_t> add_hold(EditorState& s, double t, double length_ms);

// A planned hold: where it goes on the output and how long it lasts.
struct PlannedHold {
  double at_ms = 0;
  double length_ms = 0;
  bool operator==(const PlannedHold&) const = default;
};
// Where voiced, placed narration runs more than 120 ms into the next line
// (or past the end of the video): a hold at that point for the overrun plus
// 300 ms, in timeline order.
std::vector<PlannedHold> narration_holds(std::span<const Slice> slices, std::span<const NarrationClip> narration);
// The slices with the planned holds inserted, ids from `next_id` on; how
// many could be inserted.
std::pair<std::vector<Slice>, std::size_t> insert_narration_holds(std::vector<Slice> slices,
                                                                  std::span<const PlannedHold> holds,
                                                                  std::uint64_t next_id);
// "Hold for narration": slide lengths refitted, then holds where narration
// would run over, as one step of its own; the number of changes (refitted
// slides and holds), 0 when nothing changed.
std::size_t hold_for_narration(EditorState& s);

}  // namespace edits
}  // namespace palvoro
