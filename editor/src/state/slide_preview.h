#pragma once
// The slide preview on the editor state: opening it over the playhead,
// changing the previewed slide, where it would land on the timeline as it is
// now, inserting it as one undo step and cancelling it. Nothing here changes
// the project until the insert.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "project/src/document.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"

namespace palvoro {

struct EditorState;
struct SlidePreview;
struct SelectedItem;
struct WordRange;

namespace edits {

// The project's slices with the previewed slide inserted.
struct SlidePreviewTimeline {
  std::vector<Slice> slices;
  double start_ms = 0;      // of the new clip
  std::size_t index = 0;    // of the new clip
  bool splits_clip = false;  // the insertion cut a recorded clip in two
};

// Opens a preview of a fresh Title slide anchored at `playback_ms`. False
// while a take is previewed, a slide preview is already open or the slide
// defaults are being edited.
bool open_slide_preview(EditorState& s, double playback_ms, bool resume_playback);
// A blank slide of `kind` in place of the previewed one; the starting kind,
// fixed length, saved template and transition go; the anchor and location
// stay.
void reset_slide_preview(EditorState& s, SlideTemplate kind);
// A starting point (0 Chapter, 1 Result, 2 Recap, 3 Closing invite) in place
// of the previewed slide.
void choose_starting_point(EditorState& s, std::uint8_t index);
// "Step by step": a fresh Split slide that starts a numbered sequence.
void choose_step_slide(EditorState& s);
// Previews a saved template of `library` (shows the Saved choices).
Status open_saved_template(EditorState& s, const std::filesystem::path& library, const std::string& id);

// Output ms where the previewed slide would go, or the reason it cannot.
Result<double> preview_insertion_ms(const EditorState& s);
Result<SlidePreviewTimeline> preview_template(const EditorState& s);
// The previewed slide where it would land: the slices with its clip, the
// slide that clip shows and the middle of the clip, as the timeline draws
// them while the preview is open. None while it has nowhere to land.
struct PlacedSlideDraft {
  SlidePreviewTimeline placed;
  SlideItem slide;
  double middle_ms = 0;
};
std::optional<PlacedSlideDraft> placed_slide_draft(const EditorState& s);
// The project as it would be with the previewed slide inserted, and the
// middle of that slide's clip: what the stage shows while the preview is
// open. None while the slide has nowhere to land.
struct ShownSlideDraft {
  Project project;
  double at_ms = 0;
};
std::optional<ShownSlideDraft> project_with_slide_draft(const EditorState& s);
// The middle of the previewed slide's clip, when it has somewhere to land.
std::optional<double> slide_draft_shown_ms(const EditorState& s);
// Adds the slide and its clip as one step; returns the slide's id. A failure
// leaves the preview open and the project as it was.
Result<std::uint64_t> insert_slide_preview(EditorState& s);
// Puts back a selection (primary first) or, when given, a word range, and a
// playhead kept within the video (previews that end restore what they saved).
void restore_view(EditorState& s, const std::vector<SelectedItem>& selection, const std::optional<WordRange>& words,
                  double playhead_ms);
// Ends the preview, putting selection and playhead back; returns whether
// playback ran when it opened (false when none was open).
bool cancel_slide_preview(EditorState& s);

}  // namespace edits
}  // namespace palvoro
