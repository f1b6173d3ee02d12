#pragma once
// The project in output time as the lanes draw it: the shown slice list laid
// out, and every timed item the lanes show mapped to output milliseconds.
// Rebuilt only when the editor state's stamps change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project/src/markers.h"
#include "project/src/narration.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::timeline {

// One timed item of a lane, in output time, with what its lane draws.
struct TimedItem {
  std::uint64_t id = 0;
  double start_ms = 0;
  double end_ms = 0;
  double source_start_ms = 0;
  double source_end_ms = 0;
  bool disabled = false;
  std::string label;
  bool on_slide = false;  // a zoom that belongs to a slide
};

struct MarkerItem {
  std::uint64_t id = 0;
  std::string label;
  double t_ms = 0;
  bool recorded = false;  // placed while recording
};

// A narration line laid on the timeline.
struct NarrationSpan {
  std::string text;
  std::uint64_t id = 0;
  double start_ms = 0;
  double end_ms = 0;
  bool has_audio = false;
};

// A caption phrase on the captions lane, in output time: a cue of the
// transcript, or of a narration line (its id) while captions follow the
// narration.
struct CaptionPhrase {
  std::optional<std::uint64_t> narration_id;
  std::string text;
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const CaptionPhrase&) const = default;
};

struct TimelineModel {
  std::vector<Slice> slices;
  std::vector<PlacedSlice> placed;
  double total_ms = 0;
  bool previewing = false;
  // While the add-a-slide panel is open and its slide has somewhere to land,
  // the slices are the project's with that slide's clip at `draft_index`:
  // the timeline shows the edit as it would be after Insert. Nothing on the
  // lanes is edited meanwhile.
  std::optional<SlideItem> draft_slide;
  std::size_t draft_index = 0;
  double draft_middle_ms = 0;  // where the stage shows the slide
  // Changes whenever the slice part is rebuilt; caches keyed by the slices
  // (waveform buckets) compare it.
  std::uint64_t slice_stamp = 0;

  std::vector<TimedItem> zooms, camera_layouts, masks, loupes, callouts;
  std::vector<MarkerItem> markers;
  std::vector<NarrationSpan> narration;
  std::vector<CaptionPhrase> captions;  // sorted by start

  // What the narration and marker lists were laid out from: most edits
  // (a zoom dragged) leave both alone, so they are kept until their project
  // list or the slices change.
  std::vector<NarrationClip> narration_seen;
  std::vector<Marker> markers_seen;
  std::uint64_t narration_stamp = ~std::uint64_t(0);
  std::uint64_t markers_stamp = ~std::uint64_t(0);
  std::uint64_t narration_version = 0;  // counts narration rebuilds
  // The caption phrases' inputs: the slices, the transcript, the narration
  // and the caption settings.
  std::uint64_t captions_stamp = ~std::uint64_t(0);

  // What the parts were built from.
  std::uint64_t edit_revision_seen = ~std::uint64_t(0);
  std::uint64_t project_revision_seen = ~std::uint64_t(0);
  std::uint64_t session_seen = ~std::uint64_t(0);
  const void* preview_seen = nullptr;
  bool items_stale = true;
};

// Rebuilds what changed since the model was last refreshed; true when the
// slice part was rebuilt.
bool refresh(TimelineModel& model, const EditorState& state);

// The narration lines laid out over a slice list, in project order; lines
// anchored outside the edit are left out.
std::vector<NarrationSpan> narration_spans(const EditorState& state, const Layout& layout);

// The captions lane's phrases over a slice list: the transcript's cues, then
// (when captions follow narration) each narration line's, sorted by start.
std::vector<CaptionPhrase> caption_phrases(const EditorState& state, const std::vector<Slice>& slices);

// Whether there is anything to caption: transcribed words, or narration
// lines with current audio while captions follow narration.
bool has_captions_to_show(const EditorState& state);

}  // namespace palvoro::timeline
