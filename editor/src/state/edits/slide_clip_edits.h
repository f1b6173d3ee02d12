#pragma once
// Slides put onto the timeline as a new clip: any new slide with its slice
// list, a slide pasted from its clipboard text ("palvoro-slide:" then a
// compact JSON object with "v", "slide", "lenMs" and "transition"), the
// slide of a clip duplicated, the next step of a numbered Split slide. Each
// is one undo step that selects the new clip and moves the playhead into it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"

namespace palvoro {

struct EditorState;

namespace edits {

inline constexpr std::string_view kSlideMarker = "palvoro-slide:";

// Adds the slide and the slice list that shows it (its clip at `index`) as
// one step under `label`; returns the slide's id.
std::uint64_t insert_slide(EditorState& s, SlideItem slide, std::vector<Slice> slices, std::size_t index,
                           const std::string& label);
// The same, labelled "Add <template> slide".
std::uint64_t add_slide(EditorState& s, SlideItem slide, std::vector<Slice> slices, std::size_t index);
// "Add title slide", "Add before / after slide", ...
std::string add_slide_label(SlideTemplate kind);

// The playhead into the part at `index`: past the join that leads into it
// (and the opening, for the first part), at most halfway through it.
void playhead_into_part(EditorState& s, std::size_t index);

// The clipboard text of the slide clip at `index`; none for another clip.
std::optional<std::string> copy_slide(const EditorState& s, std::size_t index);
// Pastes a slide's clipboard text as a new clip at output time `t` ("Paste
// slide"). Only files that read as pictures are brought into the project;
// other file references are dropped. False when nothing was pasted.
bool paste_slide(EditorState& s, std::string_view text, double t);
// The slide of the clip at `index` copied into a clip right after it
// ("Duplicate slide"); false for a hold or recorded clip.
bool duplicate_slide(EditorState& s, std::size_t index);
// An empty next step of a numbered Split slide after its last clip ("Add
// next step"); the slide card is asked to focus its words. Errors: "Finish
// previewing the take first", "The step no longer exists", "Choose a
// numbered Split slide first", "The step is no longer on the timeline".
Result<std::uint64_t> add_next_step(EditorState& s, std::uint64_t slide_id);

}  // namespace edits
}  // namespace palvoro
