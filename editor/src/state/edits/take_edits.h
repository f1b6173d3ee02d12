#pragma once
// Edits and lookups around takes and words: a camera take moved or trimmed on
// the output timeline, filler and pause cuts by the transcript, the selected
// word range, where a new recording goes and which take it belongs to, and
// which slide is on screen at an output time.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "project/src/camera_takes.h"
#include "project/src/slides/slide.h"
#include "project/src/takes.h"
#include "project/src/timeline.h"
#include "project/src/transcript/cleanup.h"

namespace palvoro {

struct EditorState;
struct PartPlacement;
struct WordRange;
struct TextCaret;

namespace edits {

// A camera take moved by delta_ms, kept on the timeline: the new take list
// and the delta applied; none when nothing can move.
struct TakeMove {
  double delta = 0;
  std::optional<std::vector<CameraTake>> takes;  // none: the pieces stay where they are
};
std::optional<TakeMove> camera_take_moved(std::span<const CameraTake> takes, const CameraTake& take,
                                          std::span<const Slice> slices, double delta_ms);
// A camera take's edge moved to edge_ms: the new take list and where the edge
// now is.
struct TakeTrim {
  double edge = 0;
  std::optional<std::vector<CameraTake>> takes;
};
TakeTrim camera_take_trimmed(std::span<const CameraTake> takes, const CameraTake& take, std::span<const Slice> slices,
                             bool end_edge, double edge_ms);

// (first, last) of a word selection or a collapsed caret, within the words.
std::optional<std::pair<std::size_t, std::size_t>> word_range_of(std::size_t word_count,
                                                                const std::optional<WordRange>& selection,
                                                                const std::optional<TextCaret>& caret);

// (slide id, output start, output end) of the slide card shown at output_ms.
struct SlideSpan {
  std::uint64_t id = 0;
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const SlideSpan&) const = default;
};
std::optional<SlideSpan> slide_span_in(std::span<const Slice> slices, std::span<const SlideItem> slides,
                                       double output_ms);

// ---- Over the editor state
double move_camera_take(EditorState& s, const CameraTake& take, double delta_ms);
double trim_camera_take(EditorState& s, const CameraTake& take, bool end_edge, double edge_ms);
// Whether the take's recorded voice replaces the microphone where it plays:
// "Use my recorded voice" when on, "Camera only" when off.
void set_take_voice_use(EditorState& s, std::uint64_t take_id, bool use);
// The take's placement before its first trim again, "Reset camera take trim".
void reset_camera_take_trim(EditorState& s, std::uint64_t take_id);
// The take moved to start at the playhead (kept on the timeline); a take not
// on screen stays where it is.
void move_take_to_playhead(EditorState& s, std::uint64_t take_id);
bool remove_fillers(EditorState& s, bool with_phrases);
bool tighten_pauses(EditorState& s);
// What a speech clean-up would cut from the edit as it is now (`sounds`: the
// pauses in which something was heard); none without transcribed words.
std::optional<CleanupPlan> speech_cleanup_plan(const EditorState& s, std::span<const TimeRange> sounds,
                                               bool with_phrases);
// The chosen kinds cut as one step "Clean up speech"; false, with nothing
// changed, when that would cut everything.
bool clean_up_speech(EditorState& s, const CleanupPlan& plan, const CleanupChoices& kinds);
std::optional<std::pair<std::size_t, std::size_t>> selected_word_range(const EditorState& s);
std::optional<SlideSpan> slide_span_at(const EditorState& s, double output_ms);
// The same where the AI presenter is shown over the slide.
std::optional<SlideSpan> presenter_slide_at(const EditorState& s, double output_ms);
// Where a new part goes ("Record next part", an agent's next part): at the
// end when the playhead is in the last part (or in none), else right after
// the last slice of the part under the playhead. While a take or part is
// previewed, the project's own playhead counts.
PartPlacement record_target(const EditorState& s);
std::optional<std::uint64_t> take_for_target(const EditorState& s, const PartPlacement& target);

}  // namespace edits
}  // namespace palvoro
