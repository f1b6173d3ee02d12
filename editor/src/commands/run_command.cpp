// Edits and navigation on the open project, as the guard hands them over.
#include <cmath>
#include <functional>
#include <fmt/format.h>

#include "base/src/log.h"
#include "editor/src/commands/guard.h"
#include "editor/src/session/toasts.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/state/time_labels.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/words/transcript_commands.h"
#include "editor/src/words/word_editor.h"
#include "project/src/timeline.h"

namespace palvoro::commands {
namespace {

// What one call leaves for the person: at most one notice, then one toast.
struct Outcome {
  std::optional<std::string> notice;
  std::optional<EditorEffect> toast;
  // Fills only the toast, at Info level. A later call in the same command replaces the earlier
  // words, so each path should speak once.
  void say(std::string title, std::optional<std::string> detail = {}) {
    toast = EditorEffect::toast(ToastLevel::Info, std::move(title), std::move(detail));
  }
};

// Where PrevEdit and NextEdit can stop: the start of each placed clip, then the end of the video.
// Both loops in `navigate` take the first match, so they rely on these points rising in time.
std::vector<double> edit_points(const EditorState& s) {
  std::vector<double> points;
  for (const PlacedSlice& p : timeline::placed_slices(s.live_slices())) points.push_back(p.start_ms);
  points.push_back(s.length_ms());
  return points;
}

// Playhead moves in this file go through here with raw targets. SecondBack at 600 ms asks for
// -400, for instance, and the limits are left to `set_playhead_clamped`.
void seek(EditorState& s, double t) { s.set_playhead_clamped(t); }

// Whether the selected item is a zoom placed on a slide, which splits in the
// slide's own time.
bool zoom_on_slide_selected(const EditorState& s) {
  // The selection holds only a kind and an id, so the zoom has to be looked up in the project. An
  // id that matches no zoom counts as not on a slide.
  if (s.selected.kind != SelectionKind::Zoom) return false;
  for (const ZoomItem& z : s.project.zooms)
    if (z.id == s.selected.id) return z.slide.has_value();
  return false;
}

// Picks the words for a split that did nothing; it changes no state. The slide and held frame case
// comes first and returns, because its advice differs from the general one.
void nothing_to_split(EditorState& s, Outcome& out) {
  // Only recorded video splits: a slide or a held frame under the playhead
  // is one piece, whatever is selected, unless a zoom on that slide is.
  if (!zoom_on_slide_selected(s)) {
    // The index is checked against the size before use, since a playhead outside the clips may not
    // give a usable one. Anything that is not a source is worded as a hold if `is_hold` says so,
    // otherwise as a slide.
    const auto index = timeline::slice_index_at(s.project.slices, s.playhead_ms);
    if (index && *index < s.project.slices.size() && !s.project.slices[*index].is_source()) {
      const bool hold = s.project.slices[*index].is_hold();
      out.say(hold ? "A held frame can\u2019t be split" : "A slide can\u2019t be split",
              "Only recorded video splits. Move the playhead onto a recorded clip to split it.");
      return;
    }
  }
  // Left empty, this selects the general clip advice below. That happens when the playhead is off
  // the selected item, and when the selection is of a kind not listed in the switch.
  std::string_view kind;
  // Away from the selected item the split was the clip's: its words apply.
  if (!edits::playhead_off_selected_item(s)) {
    switch (s.selected.kind) {
      case SelectionKind::Zoom: kind = "zoom"; break;
      case SelectionKind::CameraLayout: kind = "camera layout"; break;
      case SelectionKind::Mask: kind = "mask"; break;
      default: break;
    }
  }
  out.say("Nothing to split here", kind.empty()
                                       ? std::string("Move the playhead inside a clip, a few frames away from its edges.")
                                       : fmt::format("Move the playhead inside the selected {}, away from its ends.", kind));
}

// Moving the playhead and the marks.
bool navigate(EditorState& s, EditorCommand c, double frame_ms) {
  const double ph = s.playhead_ms;
  switch (c.tag()) {
    // Snaps to the nearest whole frame before stepping, so a playhead between frames lands on a
    // frame boundary. With 40 ms frames and the playhead at 130, 130 / 40 rounds to 3, which is
    // 120: back goes to 80 and forward to 160.
    case CommandTag::FrameBack: seek(s, std::round(ph / frame_ms) * frame_ms - frame_ms); return true;
    case CommandTag::FrameForward: seek(s, std::round(ph / frame_ms) * frame_ms + frame_ms); return true;
    case CommandTag::SecondBack: seek(s, ph - 1000); return true;
    case CommandTag::SecondForward: seek(s, ph + 1000); return true;
    case CommandTag::GoStart: seek(s, 0); return true;
    case CommandTag::GoEnd: seek(s, s.length_ms()); return true;
    // The 1 ms margin keeps a playhead resting on an edit point from finding that same point
    // again. With points at 0, 4000 and 9000, a playhead at 4000.5 goes back to 0, while one at
    // 4002 goes back to 4000.
    case CommandTag::PrevEdit: {
      const auto points = edit_points(s);
      for (auto it = points.rbegin(); it != points.rend(); ++it)
        if (*it < ph - 1) {
          seek(s, *it);
          break;
        }
      return true;
    }
    // The mirror of PrevEdit: from 4000 with points at 0, 4000 and 9000 it goes to 9000. With no
    // point more than 1 ms ahead the playhead stays, and the command still counts as handled.
    case CommandTag::NextEdit:
      for (double p : edit_points(s))
        if (p > ph + 1) {
          seek(s, p);
          break;
        }
      return true;
    case CommandTag::MarkIn: s.in_mark = ph; return true;
    case CommandTag::MarkOut: s.out_mark = ph; return true;
    case CommandTag::ClearMarks:
      s.in_mark.reset();
      s.out_mark.reset();
      return true;
    default: return false;
  }
}

// Splits, cuts, trims and merges of the clips.
bool edit_clips(EditorState& s, EditorCommand c, Outcome& out) {
  // Read before the switch, so it reflects the selection as it was before any edit. The trim and
  // merge cases act on the first of these clips only.
  const auto clips = edits::target_clips(s);
  switch (c.tag()) {
    case CommandTag::Split: {
      // An empty result means nothing was split and the reason is explained. A clip split gives no
      // notice; splitting another kind names it, as in "Split the zoom".
      const auto kind = edits::split_at_playhead(s);
      if (!kind) {
        nothing_to_split(s, out);
      } else if (*kind != "clip") {
        out.notice = "Split the " + *kind;
      }
      return true;
    }
    case CommandTag::Delete: {
      // Must be asked before the deletion, which can change the selection. It is used only when
      // `delete_selection` returns no notice, to explain why a lone clip stayed.
      const bool only_clip = edits::only_clip_selected(s);
      out.notice = edits::delete_selection(s);
      if (!out.notice && only_clip) out.say(std::string(edits::kOnlyClipTitle), std::string(edits::kOnlyClipDetail));
      return true;
    }
    case CommandTag::ResetTrim:
      if (clips.empty()) {
        out.say("Select a clip first");
      } else if (edits::reset_trim(s, clips.front())) {
        out.notice = "Reset the clip’s trim";
      } else {
        out.say("The clip isn’t trimmed");
      }
      return true;
    case CommandTag::ResetAllCuts:
      if (edits::reset_trims_and_cuts(s)) {
        out.notice = "Reset all trims and cuts";
      } else {
        out.say("Nothing is trimmed or cut");
      }
      return true;
    // One branch serves both directions: the last argument is true for the next clip and false for
    // the previous one. A refused merge gets the toast listing what clips must share.
    case CommandTag::MergeNext:
    case CommandTag::MergePrevious:
      if (clips.empty()) {
        out.say("Select a clip first");
      } else if (edits::merge_clips(s, clips.front(), c.is(CommandTag::MergeNext))) {
        out.notice = "Merged the clips";
      } else {
        out.say("Those clips can’t be merged", "Only neighbouring clips of one take, in order and at the same speed.");
      }
      return true;
    default: return false;
  }
}

// The zooms, masks, camera layouts, markers and callouts over the video.
bool edit_items(EditorState& s, EditorCommand c, Outcome& out) {
  // The zooms a command applies to, read before anything is added. Only Loupe uses them in this
  // function; adding and removing act on the playhead or on the whole project.
  const auto zooms = edits::target_zoom_ids(s);
  switch (c.tag()) {
    case CommandTag::AddZoom:
      // Said, as every other add is: from the palette or its key nothing
      // else shows that it was done.
      if (edits::add_zoom_at_playhead(s) != 0) out.notice = "Added a zoom";
      return true;
    case CommandTag::RemoveAllZooms: {
      const std::size_t n = edits::remove_all_zooms(s);
      // The plural ending is dropped for exactly one: 1 gives "Removed 1 zoom", while 0 and 3 give
      // "0 zooms" and "3 zooms".
      out.notice = fmt::format("Removed {} zoom{}", n, n == 1 ? "" : "s");
      return true;
    }
    case CommandTag::RestoreAutoZooms: {
      const std::size_t n = edits::restore_auto_zooms(s);
      out.notice = fmt::format("Restored {} auto zoom{}", n, n == 1 ? "" : "s");
      return true;
    }
    case CommandTag::Loupe:
      // With a target zoom the loupe is switched on that zoom, the first one only; without one a
      // new loupe is added at the playhead. A result other than 1 or 0 gives no notice.
      if (!zooms.empty()) {
        const int r = edits::toggle_loupe_on_zoom(s, zooms.front());
        if (r == 1) out.notice = "Glass loupe on";
        if (r == 0) out.notice = "Glass loupe off";
      } else {
        edits::add_loupe_at_playhead(s);
        out.notice = "Added a glass loupe";
      }
      return true;
    // One branch for both commands, told apart by `off`. The count returned decides the reply, so
    // 0 is reported as having no zooms instead of as a change.
    case CommandTag::DisableZooms:
    case CommandTag::EnableZooms: {
      const bool off = c.is(CommandTag::DisableZooms);
      const std::size_t n = edits::set_all_zooms_disabled(s, off);
      if (n == 0) {
        out.say("There are no zooms");
      } else {
        out.notice = (off ? "Disabled " : "Enabled ") + counted(n, "zoom");
      }
      return true;
    }
    case CommandTag::RemoveAllLayouts: {
      const std::size_t n = edits::remove_all_camera_layouts(s);
      if (n == 0) {
        out.say("There are no camera layouts");
      } else {
        out.notice = "Removed " + counted(n, "camera layout");
      }
      return true;
    }
    case CommandTag::AddMask:
    case CommandTag::AddHighlight:
    case CommandTag::AddLoupe:
    case CommandTag::RemoveMasks:
      // Masks and loupes act on the recording; over a slide they only say so.
      if (timeline::slide_at(s.live_slices(), s.playhead_ms)) {
        out.toast = session::slide_loupe_toast();
        return true;
      }
      if (c.tag() == CommandTag::AddHighlight) {
        edits::add_mask_at_playhead(s, MaskKind::Highlight);
        out.say("Highlight added", "Drag the box on the preview over what to spotlight.");
      } else if (c.tag() == CommandTag::AddLoupe) {
        edits::add_loupe_at_playhead(s);
        out.notice = "Added a glass loupe";
      } else if (c.tag() == CommandTag::RemoveMasks) {
        out.notice = "Removed " + counted(edits::remove_all_masks(s), "mask");
      } else {
        edits::add_mask_at_playhead(s, MaskKind::Blur);
        out.say("Mask added", "Drag the box on the preview to cover what to hide.");
      }
      return true;
    case CommandTag::AddMarker:
      if (!edits::add_marker(s)) out.say("Nothing to mark here", "Markers mark the recording, and this video shows none of it.");
      else out.notice = "Added a marker";
      return true;
    case CommandTag::AddNote:
      // The first part of the result tells whether a callout was added. If it was not, nothing is
      // said here.
      if (edits::add_callout_at_playhead(s).first)
        out.say("Callout added", "Type its words. Drag it on the preview to move it.");
      return true;
    case CommandTag::AddCallouts:
      if (const std::size_t n = edits::add_click_callouts(s); n == 0) {
        out.say("No new callouts to add", "Every click already has one, or none were noted while recording.");
      } else {
        out.notice = "Added " + counted(n, "callout");
      }
      return true;
    default: return false;
  }
}

// Blur, highlight and the loupe act on the recording; on a slide they say so.
bool on_slide(const EditorState& s) {
  // Uses the live slices, as the mask commands in `edit_items` do, so both judge the same clip
  // under the playhead. The index is checked against the size before the slide is read.
  const auto slices = s.live_slices();
  const auto i = timeline::slice_index_at(slices, s.playhead_ms);
  return i && *i < slices.size() && slices[*i].slide.has_value();
}

void slide_loupe_refusal(Outcome& out) {
  out.say("Blur, highlight and the loupe work on the recording",
          "On a slide or a page, add a zoom (Z) or a callout to point something out.");
}

// The payload order of the camera layout commands.
constexpr CameraLayout kLayoutOfPayload[] = {CameraLayout::Hidden, CameraLayout::Bubble, CameraLayout::SideBySide,
                                             CameraLayout::Cutout, CameraLayout::Fullscreen};

// Zoom amounts change one undo step per key press: repeating the key makes
// a new step each time.
void seal_after(EditorState& s) {
  // Also closes the step after a pasted callout style and after the captions switch. With a group
  // open it does nothing and leaves the step to whoever opened the group.
  if (!s.journal.group_open()) s.seal();
}

// Sets one amount on all the given zooms and then closes the undo step, so a second key press
// cannot join the first.
void set_zoom_amount(EditorState& s, std::span<const std::uint64_t> zooms, double amount) {
  camera_edits::set_zoom_scale(s, zooms, amount);
  seal_after(s);
}

// Empty when no zoom has this id, which lets ZoomLevelUp and ZoomLevelDown stop without changing
// anything.
std::optional<double> zoom_level_of(const EditorState& s, std::uint64_t id) {
  for (const ZoomItem& z : s.project.zooms)
    if (z.id == id) return z.level;
  return std::nullopt;
}

std::vector<std::uint64_t> selected_of(const EditorState& s, SelectionKind kind) {
  std::vector<std::uint64_t> out;
  for (const SelectedItem& item : s.selection_list())
    if (item.kind == kind) out.push_back(item.id);
  return out;
}

// The group stays open for the whole loop, so changing several zooms is kept together as one edit.
// `mode` sees each zoom as it stands and returns the mode to set; ids that match no zoom are
// skipped.
void set_targets_mode(EditorState& s, std::span<const std::uint64_t> zooms, const std::function<ZoomMode(const ZoomItem&)>& mode) {
  edits::EditGroup group(s);
  for (std::uint64_t id : zooms)
    for (const ZoomItem& z : s.project.zooms)
      if (z.id == id) {
        // The edit goes through `s` while the inner loop is walking `s.project.zooms`. The `break`
        // right after it leaves that loop, so its iterator is not used again once the project has
        // changed.
        edits::set_zoom_mode(s, id, mode(z));
        break;
      }
}

// The Edit group's commands on the clips and the selection: ripple delete,
// speed, selecting, the clip's cursor, holds and tidying.
bool edit_clip_commands(Editor& editor, EditorState& s, EditorCommand c, Outcome& out) {
  const double ph = s.playhead_ms;
  const auto clips = edits::target_clips(s);
  switch (c.tag()) {
    case CommandTag::RippleDelete:
      // While a slice preview is showing, the command is taken but does nothing. The toast below
      // needs both marks set, because its words speak of the marked range.
      if (s.slice_preview) break;
      out.notice = edits::delete_clips_command(s);
      if (!out.notice && s.in_mark && s.out_mark)
        out.say("Can’t cut everything", "The marked range covers the whole video; something has to play.");
      break;
    case CommandTag::Speed: {
      if (s.slice_preview || clips.empty()) break;
      // No speed changes here: the clips are left on the editor as a request for the speed editor.
      // An empty selection or a running preview leaves no request.
      editor.speed_editor_request = clips;
      break;
    }
    case CommandTag::SelectAll: {
      std::vector<SelectedItem> all;
      // Selects clips only, matching each slice's position to its id. A slice without an id is
      // left out of the selection.
      for (std::size_t i = 0; i < s.project.slices.size(); ++i)
        if (auto id = s.clips.id_at(i)) all.push_back(SelectedItem{SelectionKind::Clip, *id});
      edits::select_items(s, std::move(all));
      break;
    }
    case CommandTag::ApplySpeedToAll: {
      const auto speed = edits::target_clip_speed(s);
      if (!speed) {
        out.say("Select a clip first");
        break;
      }
      edits::set_speed_of_all_clips(s, *speed);
      out.notice = "Every clip at " + timeline::format_trimmed_number(*speed);
      break;
    }
    case CommandTag::ToggleClipCursor:
    case CommandTag::ToggleClipSmoothing: {
      const bool cursor = c.is(CommandTag::ToggleClipCursor);
      // 2 stands for no clip to act on, and is used directly for an empty list so the toggles are
      // not called. 1 means the cursor is now hidden, or its movement raw; the remaining value
      // means shown, or smooth.
      const int r = clips.empty() ? 2
                    : cursor      ? edits::toggle_clip_cursor_hidden(s, clips)
                                  : edits::toggle_clip_cursor_smoothing(s, clips);
      if (r == 2) {
        out.say("Select a clip first");
      } else if (cursor) {
        out.notice = r == 1 ? "Cursor hidden in the clip" : "Cursor shown in the clip";
      } else {
        out.notice = r == 1 ? "Raw cursor movement in the clip" : "Smooth cursor movement in the clip";
      }
      break;
    }
    case CommandTag::Deselect:
      // Ending a take preview comes before clearing the selection. During a preview the first
      // Deselect only ends it, and the next one deselects.
      if (s.slice_preview) {
        s.end_take_preview();
      } else {
        s.select_item(SelectionKind::None, 0);
      }
      break;

    case CommandTag::AddHold:
      // 3000 is the length in milliseconds, and the toast's "3 seconds" repeats it as plain text,
      // so the two must change together.
      if (edits::add_hold(s, ph, 3000)) {
        out.say("Frame held for 3 seconds", "Drag its end on the timeline to hold it longer or shorter.");
      } else {
        out.say("Put the playhead on the video to hold a frame");
      }
      break;
    case CommandTag::TidyUp: {
      const TidyResult r = edits::tidy_up(s);
      if (r.layouts_removed == 0 && r.zooms_removed == 0) {
        out.say("Nothing to tidy", "No camera flips under 1.5 s and no zooms under 0.8 s.");
        break;
      }
      // Built from whichever parts are not zero, with " and " added only when both are. Two flips
      // and no zooms mention the flips alone; both zero was answered above.
      std::string text = "Tidied up ";
      if (r.layouts_removed > 0) text += counted(r.layouts_removed, "camera flip");
      if (r.layouts_removed > 0 && r.zooms_removed > 0) text += " and ";
      if (r.zooms_removed > 0) text += counted(r.zooms_removed, "short zoom");
      out.notice = std::move(text);
      break;
    }
    default: return false;
  }
  return true;
}

// The Zoom group's commands on the zooms selected (or the one at the
// playhead).
bool edit_zoom_commands(Editor&, EditorState& s, EditorCommand c, Outcome& out) {
  const auto zooms = edits::target_zoom_ids(s);
  switch (c.tag()) {
    case CommandTag::AutoZoom:
      // Without a target zoom this adds one at the playhead and leaves its mode as the add made
      // it. With targets, each is switched to the automatic mode.
      if (zooms.empty()) {
        edits::add_zoom_at_playhead(s);
      } else {
        set_targets_mode(s, zooms, [](const ZoomItem&) { return ZoomMode{ZoomAuto{}}; });
      }
      break;
    case CommandTag::ManualZoom:
      if (zooms.empty()) {
        out.say("Select a zoom first");
        break;
      }
      // A zoom that is already manual keeps its mode, position included, so repeating the command
      // does not lose a placed point. Other zooms start at 0.5, 0.5.
      set_targets_mode(s, zooms, [](const ZoomItem& z) {
        if (std::holds_alternative<ZoomManual>(z.mode)) return z.mode;
        return ZoomMode{ZoomManual{{0.5, 0.5}}};
      });
      break;
    case CommandTag::FollowMouseZoom: {
      // A copy, because it may gain the zoom added just below. The new zoom then gets its mode
      // through the same path as selected ones.
      std::vector<std::uint64_t> targets = zooms;
      if (targets.empty()) targets.push_back(edits::add_zoom_at_playhead(s));
      set_targets_mode(s, targets, [](const ZoomItem&) { return ZoomMode{ZoomFollowMouse{}}; });
      out.notice = "Zoom follows the mouse";
      break;
    }
    case CommandTag::DuplicateZoom: {
      // A single selected slide takes priority over zooms: the slide is duplicated and the zoom
      // code is not reached. With several clips selected, or one that is no slide, the command
      // goes on to the first target zoom.
      const auto picked = edits::selected_indices(s);
      if (picked.size() == 1 && picked.front() < s.project.slices.size() && s.project.slices[picked.front()].slide) {
        edits::duplicate_slide(s, picked.front());
        break;
      }
      if (zooms.empty()) {
        out.say("Select a zoom to duplicate");
      } else if (!edits::duplicate_zoom(s, zooms.front())) {
        out.say("There is no room for a copy here");
      }
      break;
    }
    case CommandTag::ZoomLevel:
      if (zooms.empty()) {
        out.say("Select a zoom to set its level");
        break;
      }
      set_zoom_amount(s, zooms, zoom_level_amount(c.payload));
      break;
    case CommandTag::ZoomLevelUp:
    case CommandTag::ZoomLevelDown: {
      if (zooms.empty()) break;
      // The new amount is worked out from the first zoom and then given to all targets, so zooms
      // with different levels end up equal.
      const auto level = zoom_level_of(s, zooms.front());
      if (!level) break;
      const double a = *level;
      const bool up = c.is(CommandTag::ZoomLevelUp);
      // Rounds to the nearest 0.2 and then moves one step. From 1.65, 1.65 / 0.2 = 8.25 rounds to
      // 8, which is 1.6, so up gives 1.8 and down gives 1.4.
      const double x = std::round(a / 0.2) * 0.2 + (up ? 0.2 : -0.2);
      // Stops at 4.0 going up and 1.0 going down, without pulling back a level already beyond
      // them. From 3.95, up would give 4.2 and is held to 4.0; a level of 5 stays at 5 going up
      // and drops to 4.8 going down.
      const double next = up ? std::min(x, std::max(a, 4.0)) : std::max(x, std::min(a, 1.0));
      // Rounding to three decimals removes the tiny errors left by multiplying with 0.2, so the
      // stored level is as near to 1.8 as a double allows.
      set_zoom_amount(s, zooms, std::round(next * 1000) / 1000);
      break;
    }
    case CommandTag::ApplyZoomToAll: {
      if (zooms.empty()) {
        out.say("Select a zoom to apply");
        break;
      }
      // The first target zoom is the model for the others. A count of 0 means no other zoom needed
      // changing, which is why the toast says they match.
      const std::size_t n = edits::apply_zoom_to_all(s, zooms.front());
      if (n == 0) {
        out.say("Every zoom already matches");
      } else {
        out.notice = "Applied to " + counted(n, "other zoom");
      }
      break;
    }
    default: return false;
  }
  return true;
}

// The Camera and Overlays groups' commands: the camera's layouts, the
// masks and the markers.
bool edit_camera_and_overlays(Editor&, EditorState& s, EditorCommand c, Outcome& out) {
  switch (c.tag()) {
    case CommandTag::AddLayout:
      if (!edits::has_camera(s)) {
        out.say("This recording has no camera");
        break;
      }
      edits::add_camera_layout_at_playhead(s, s.style.camera.default_layout);
      break;
    case CommandTag::CameraLayout: {
      if (!edits::has_camera(s)) {
        out.say("This recording has no camera");
        break;
      }
      // A payload above 4 is treated as 4 and gives Fullscreen, so the lookup stays inside the
      // table.
      const CameraLayout layout = kLayoutOfPayload[std::min<std::size_t>(c.payload, 4)];
      const std::string where = edits::apply_camera_layout(s, layout);
      // `where` tells what the layout was applied to: "block" gives the plain wording, and any
      // other answer is reported as a change to the default layout.
      out.notice = (where == "block" ? "Camera layout: " : "Default camera layout: ") +
                   std::string(edits::camera_layout_name(layout));
      break;
    }
    case CommandTag::DisableMasks:
    case CommandTag::EnableMasks:
      // The slide test comes first, so on a slide its refusal is shown even when the project has
      // no masks at all.
      if (on_slide(s)) {
        slide_loupe_refusal(out);
      } else if (s.project.masks.empty()) {
        out.say("There are no masks");
      } else {
        const bool off = c.is(CommandTag::DisableMasks);
        edits::set_all_masks_disabled(s, off);
        out.notice = off ? "Disabled all masks" : "Enabled all masks";
      }
      break;
    case CommandTag::PrevMarker:
    case CommandTag::NextMarker:
      if (const auto t = edits::marker_time(s, c.is(CommandTag::NextMarker))) {
        seek(s, *t);
      } else {
        out.say("No more markers that way");
      }
      break;
    default: return false;
  }
  return true;
}

// The Callouts group's commands and the captions' switch.
bool edit_callouts_and_captions(Editor&, EditorState& s, EditorCommand c, Outcome& out) {
  switch (c.tag()) {
    case CommandTag::NumberSteps:
      if (s.project.callouts.empty()) {
        out.say("There are no callouts yet");
      } else {
        edits::number_steps(s);
        out.notice = "Numbered the steps";
      }
      break;
    case CommandTag::CopyCalloutStyle: {
      const auto picked = s.selection_list();
      // Stays null unless exactly one item is selected, it is a callout and its id is found. It
      // points into the project's callouts, so it must be used before anything edits them, as it
      // is here.
      const Callout* one = nullptr;
      if (picked.size() == 1 && picked.front().kind == SelectionKind::Callout)
        for (const Callout& callout : s.project.callouts)
          if (callout.id == picked.front().id) one = &callout;
      if (!one) {
        out.say("Select one callout to copy its style");
        break;
      }
      // Copies the style as resolved from the project's cards style and the callout together, not
      // the callout's own fields alone. The project itself is not changed.
      callout_looks::set_copied_style(overlays::callouts::resolve_style(s.style.cards, *one));
      out.say("Copied the callout’s style",
              ui_kit::words::in_desktop_words_owned("Select other callouts and press Ctrl+Alt+V to paste it."));
      break;
    }
    case CommandTag::PasteCalloutStyle: {
      const auto style = callout_looks::copied_style();
      if (!style) {
        out.say(ui_kit::words::in_desktop_words_owned("Copy a callout’s style first (Ctrl+Alt+C)"));
        break;
      }
      // The copied style is checked before the targets, so with neither present the person is told
      // to copy first. Items of other kinds in the selection are ignored.
      const auto ids = selected_of(s, SelectionKind::Callout);
      if (ids.empty()) {
        out.say("Select the callouts to paste the style on");
        break;
      }
      edits::paste_callout_style(s, ids, *style);
      seal_after(s);
      out.notice = "Pasted the style on " + counted(ids.size(), "callout");
      break;
    }
    case CommandTag::RemoveCallouts:
      if (const std::size_t n = edits::remove_all_callouts(s); n == 0) {
        out.say("There are no callouts yet");
      } else {
        out.notice = "Removed " + counted(n, "callout");
      }
      break;
    case CommandTag::ToggleCaptions: {
      // The state being switched to, not the current one; it also chooses the label passed with
      // the edit.
      const bool shown = !s.style.captions.enabled;
      edits::set_captions_shown(s, shown ? "Show captions" : "Hide captions", shown);
      seal_after(s);
      // The hint appears only when captions were just switched on and there is nothing to show: no
      // transcript, and no narration captions ready.
      if (shown && !s.transcript && !edits::narration_captions_ready(s))
        out.say("Captions are on",
                ui_kit::words::in_desktop_words_owned("Transcribe the recording (Ctrl+K › Transcribe) to see them."));
      break;
    }
    default: return false;
  }
  return true;
}

// The commands of the clips' settings, the zooms, the camera, the items over
// the video, holds, tidying and the captions, by the catalogue's groups.
bool edit_more(Editor& editor, EditorState& s, EditorCommand c, Outcome& out) {
  // Each group is tried in turn and the first to return true ends the search. A command handled by
  // two groups would only reach the earlier one.
  return edit_clip_commands(editor, s, c, out) || edit_zoom_commands(editor, s, c, out) ||
         edit_camera_and_overlays(editor, s, c, out) || edit_callouts_and_captions(editor, s, c, out);
}

// Undo and redo, and the commands of the words.
bool history_and_words(Editor& editor, EditorState& s, EditorCommand c, Outcome& out) {
  switch (c.tag()) {
    case CommandTag::Undo: {
      const std::string* label = s.journal.head_label();
      // The label is copied before undoing, because the pointer leads into the journal that `undo`
      // changes. The toast needs both a successful undo and a name to show.
      const std::string name = label ? *label : std::string();
      if (s.undo() && !name.empty()) out.toast = session::undo_notice(name);
      return true;
    }
    case CommandTag::Redo: {
      // The last redo entry is the one about to be applied, and its label is copied first because
      // `redo` changes that list. An empty list gives an empty name and so no toast.
      const std::string name = s.journal.redo.empty() ? std::string() : s.journal.redo.back().label;
      if (s.redo() && !name.empty()) out.toast = session::redo_notice(name);
      return true;
    }
    case CommandTag::HideFromCaptions:
    case CommandTag::RestoreWords:
    case CommandTag::CorrectText:
    case CommandTag::ParagraphBreak: {
      // The callback opens the correction in the transcript panel if the command calls for it. It
      // captures `editor` and `s` by reference, so it must not be kept beyond this call.
      auto said = transcript_ui::run_transcript_command(s, c, [&] {
        return transcript_ui::begin_correction(transcript_ui::panel_of(editor), s);
      });
      if (said.status) out.notice = std::move(*said.status);
      if (said.toast) out.say(said.toast->title, said.toast->detail);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Offers the command to each group in order until one takes it, then sends what was left in `out`.
// Without an open project, or for a menu command, it returns at once and nothing is pushed.
void run_command(Editor& editor, EditorCommand c, double frame_ms) {
  if (!editor.project || c.is_menu()) return;
  EditorState& s = *editor.project;
  Outcome out;
  // The guard carries out the view, file, sheet and recording commands
  // itself; one of those arriving here was routed wrongly.
  if (!navigate(s, c, frame_ms) && !edit_clips(s, c, out) && !edit_items(s, c, out) &&
      !history_and_words(editor, s, c, out) && !edit_more(editor, s, c, out))
    log::line("editor", fmt::format("programming error: {} reached the document commands", describe(c).id));
  // Pushed only after the command has finished, with the notice ahead of the toast. Both are moved
  // out, so `out` must not be read afterwards.
  if (out.notice) editor.push_effect(EditorEffect::edit_notice(std::move(*out.notice)));
  if (out.toast) editor.push_effect(std::move(*out.toast));
}

}  // namespace palvoro::commands
