#pragma once
// Callout edits: one commit of the whole callout list, the per-callout edit
// that every single-field change shares, saved looks applied to one, some or
// every callout, and a new note at the playhead.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/src/function_ref.h"
#include "compositor/src/style/cards.h"
#include "project/src/callout_styles.h"
#include "project/src/callout_words.h"
#include "project/src/callouts.h"

namespace palvoro {

struct EditorState;

namespace edits {

// The list with callout `id` changed; a change that alters anything turns a
// suggested callout into an ordinary one. An unknown id gives the list as it
// was.
std::vector<Callout> edit_callout_in(std::vector<Callout> list, std::uint64_t id, FunctionRef<void(Callout&)> change);

// The changes of the stage's gestures that do more than set one field.
void set_callout_end_to(Callout& c, double end_ms);
void set_callout_line_to(Callout& c, std::optional<CalloutLine> line);
void move_callout_point_to(Callout& c, Point2 point);
void set_callout_spotlight_to(Callout& c, Rect4 shown);
// A saved look on one callout; a callout that showed a step number keeps it.
void put_callout_look(Callout& c, const CalloutStyle& style, CalloutLook default_look);

// The motion a look plays when the card's motion is "pop".
CalloutMotion look_default_motion(CalloutLook look);
// The project's card look after "Use on every callout" with a saved look.
CardStyle cards_with_look(CardStyle cards, const CalloutStyle& style);
// The callouts after "Use on every callout": each follows the shared look,
// wordless callouts keep a look that still shows without words.
// Whether a callout of this look is drawn as its words (a label, a bubble,
// a banner...); the other looks mark a place and show nothing without them.
bool look_shows_words(CalloutLook look);
std::vector<Callout> callouts_following(std::vector<Callout> list, const CalloutStyle& style, CalloutLook old_default);

// False without click callouts; else whether every one shows a number.
bool every_click_callout_numbered(std::span<const Callout> list, CalloutLook default_look);

// Where "Add callout" puts a new note at output time t: (start, end, slide).
struct NoteSpan {
  double start_ms = 0;
  double end_ms = 0;
  std::optional<std::uint64_t> slide;
  bool operator==(const NoteSpan&) const = default;
};
std::optional<NoteSpan> note_span_at(std::span<const Slice> slices, double t, double source_duration_ms);

}  // namespace edits

// The edits over the editor state. Each stores its label, commits through the
// state's commit path and leaves sealing to the caller unless said otherwise.
namespace edits {

void set_callouts(EditorState& s, std::vector<Callout> callouts, const std::string& label);
void edit_callout(EditorState& s, std::uint64_t id, const std::string& label, FunctionRef<void(Callout&)> change);

void edit_callout_position(EditorState& s, std::uint64_t id, const std::string& label);
void hide_callout_pointer(EditorState& s, std::uint64_t id, const std::string& label);
void set_callout_colour(EditorState& s, std::uint64_t id, const std::string& label, CalloutColor color);
void set_callout_style(EditorState& s, std::uint64_t id, const std::string& label, std::optional<CalloutLook> look);
void set_callout_size(EditorState& s, std::uint64_t id, const std::string& label, double size);
void set_callout_mark_size(EditorState& s, std::uint64_t id, const std::string& label, double percent);
void set_callout_line_end(EditorState& s, std::uint64_t id, const std::string& label, std::optional<LineEnd> end);
void set_callout_placement(EditorState& s, std::uint64_t id, const std::string& label, Placement placement);
void set_callout_number(EditorState& s, std::uint64_t id, const std::string& label, std::optional<bool> number);
void set_callout_motion(EditorState& s, std::uint64_t id, const std::string& label, std::optional<CalloutMotion> motion);
void set_callout_end(EditorState& s, std::uint64_t id, const std::string& label, double end_ms);
void set_callout_hold(EditorState& s, std::uint64_t id, const std::string& label, bool hold);
void set_callout_words(EditorState& s, std::uint64_t id, const std::string& label, std::string text);
void set_callout_detail(EditorState& s, std::uint64_t id, const std::string& label, std::string detail);
void set_callout_shown(EditorState& s, std::uint64_t id, const std::string& label, bool shown);
void set_callout_line(EditorState& s, std::uint64_t id, const std::string& label, std::optional<CalloutLine> line);
void set_callout_bend(EditorState& s, std::uint64_t id, const std::string& label, double bend);
void move_callout_point(EditorState& s, std::uint64_t id, const std::string& label, Point2 point);
void set_callout_spotlight(EditorState& s, std::uint64_t id, const std::string& label, Rect4 shown);
void pin_callout(EditorState& s, std::uint64_t id, const std::string& label, Point2 pin);
void replace_callout(EditorState& s, std::uint64_t id, const std::string& label, Callout callout);

void set_callout_look(EditorState& s, std::uint64_t id, const CalloutStyle& style, const std::string& label);
void paste_callout_style(EditorState& s, std::span<const std::uint64_t> ids, const CalloutStyle& style);
void apply_callout_style_to_all(EditorState& s, const CalloutStyle& style);
// "Add callout": (added, id).
std::pair<bool, std::optional<std::uint64_t>> add_callout_at_playhead(EditorState& s);
// An empty note over the span, placed where nothing shown at t sits, as
// one step "Add callout"; it becomes the selection and the stage's text
// target.
std::uint64_t add_note_callout(EditorState& s, const NoteSpan& span, double t);

// Where a callout over the output span from s to e sits: on the slide (not
// a hold) under s, as offsets into it, or on the recording; at least 600 ms
// long (a callout near a slide's end may run past it). None where s shows
// neither a slide nor the recording.
std::optional<NoteSpan> callout_placement(std::span<const Slice> slices, double s, double e,
                                          double source_duration_ms);
// "Number the steps": every callout of a click is numbered; a discrete step.
void number_steps(EditorState& s);
// "Remove all callouts", a discrete step; how many there were (0: nothing
// recorded).
std::size_t remove_all_callouts(EditorState& s);
// "Add {n} callout(s)": copies of the drafts appended in order, still
// drafted; how many (0 records nothing).
std::size_t add_drafted_callouts(EditorState& s, std::span<const Callout> drafts);

// The recording's clicks in time order with the element each landed on, as
// the recording names it (role, name, rectangle in 0..1 of the recording);
// a click followed by typed characters before the next click, within 2 s,
// counts as typed into. With `recorded_order` the clicks keep the order of
// the recording's click list (whose positions are the click numbers).
std::vector<LabelledClick> labelled_clicks(const EditorState& s, bool recorded_order = false);
// A drafted callout for every click that has no callout yet: words from the
// element it landed on, a numbered ring where nothing names it.
const std::vector<Callout>& click_callout_drafts(const EditorState& s);
// The same drafted afresh, without the cache.
std::vector<Callout> draft_click_callouts(const EditorState& s);
// Those drafts added as one step "Add {n} callout(s)"; how many (0 records
// nothing).
std::size_t add_click_callouts(EditorState& s);

}  // namespace edits
}  // namespace palvoro
