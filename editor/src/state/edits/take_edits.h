#pragma once
// Edits and lookups around takes and words: a camera take moved or trimmed on
// the output timeline, filler and pause cuts by the transcript, the selected
// word range, where a new recording goes and which take it belongs to, and
// which slide is on screen at an output time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compositor/src/style/camera.h"
#include "project/src/camera_takes.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/slide.h"
#include "project/src/takes.h"
#include "project/src/timeline.h"
#include "project/src/transcript/cleanup.h"
#include "project/src/voiceover.h"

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

// ---- Takes recorded over the edit (camera and voice, or voice alone)
// What a finished take brings: where it must end (none: anywhere), the page
// waits measured while presenting, its usable length, the output time of its
// first frame, the output time before which nothing is placed, and whether
// the person kept talking after the end and the range held pages.
struct CameraTakeCommit {
  std::optional<double> end_bound;
  std::string folder;
  std::vector<slides::SlideExtra> page_changes;
  double length = 0;
  double output_start = 0;
  double clip_from = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool voice = false;
  bool stretch = false;
  bool pages = false;
};
struct VoiceoverTakeCommit {
  std::optional<double> end_bound;
  std::string file;
  std::vector<slides::SlideExtra> page_changes;
  double length = 0;
  double output_start = 0;
  double clip_from = 0;
  bool stretch = false;
  bool pages = false;
};
struct AddedTake {
  bool added = false;
  std::uint64_t id = 0;
};
// The take added as one undo group ("Record yourself"), with the slide steps
// revealed while presenting; nothing changes when no piece lands.
AddedTake commit_camera_take(EditorState& s, const CameraTakeCommit& commit);
// The work inside that group: slices fitted to the end, earlier recordings
// on the pages replaced, the take appended and selected; the first camera
// take of a project also shows the camera.
AddedTake add_camera_take(EditorState& s, const CameraTakeCommit& commit);
// A voice-only take, one undo group: "Present with your voice" over a
// deck's pages (what was said on them before goes), else "Record voiceover".
AddedTake commit_voiceover_take(EditorState& s, const VoiceoverTakeCommit& commit);
// Voiceovers with [a, b) cut out, and camera takes without their pieces on
// the pages that overlap it by more than 1 ms; each none when unchanged.
struct ClearedRecordings {
  std::optional<std::vector<VoiceoverTake>> voiceovers;
  std::optional<std::vector<CameraTake>> camera_takes;
};
ClearedRecordings clear_recordings_on_pages(EditorState& s, std::span<const Slice> slices, double a, double b);

// Presenting: the slide on screen at `seconds` into the take; with `advance`
// the slide's next click step comes in. True when a step was revealed.
bool present_step(EditorState& s, std::uint64_t slide, double seconds, bool advance);
// Writes the steps revealed as the visited slides' element cues ("Present
// slide elements"); nothing without a presentation.
void finish_present_steps(EditorState& s);

// The take's layout, and the camera switched on when it was off ("Show the
// camera"); false when the layout changed nothing.
bool set_camera_take_layout_and_show(EditorState& s, std::uint64_t take, CameraLayout layout);
const CameraTake* camera_take(const EditorState& s, std::uint64_t id);
// "Take 2" by the take's place in the project's list; "Take" when unknown.
std::string camera_take_name(const EditorState& s, std::uint64_t id);
std::vector<TimeRange> camera_take_segments(const EditorState& s, std::uint64_t id);

}  // namespace edits
}  // namespace palvoro
