// Edits and navigation on the open project, as the guard hands them over.
#include <cmath>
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
#include "editor/src/words/transcript_commands.h"
#include "editor/src/words/word_editor.h"
#include "project/src/timeline.h"

namespace palvoro::commands {
namespace {

// What one call leaves for the person: at most one notice, then one toast.
struct Outcome {
  std::optional<std::string> notice;
  std::optional<EditorEffect> toast;
  void say(std::string title, std::optional<std::string> detail = {}) {
    toast = EditorEffect::toast(ToastLevel::Info, std::move(title), std::move(detail));
  }
};

std::vector<double> edit_points(const EditorState& s) {
  std::vector<double> points;
  for (const PlacedSlice& p : timeline::placed_slices(s.live_slices())) points.push_back(p.start_ms);
  points.push_back(s.length_ms());
  return points;
}

void seek(EditorState& s, double t) { s.set_playhead_clamped(t); }

void nothing_to_split(EditorState& s, Outcome& out) {
  std::string_view kind;
  switch (s.selected.kind) {
    case SelectionKind::Zoom: kind = "zoom"; break;
    case SelectionKind::CameraLayout: kind = "camera layout"; break;
    case SelectionKind::Mask: kind = "mask"; break;
    default: break;
  }
  out.say("Nothing to split here", kind.empty()
                                       ? std::string("Move the playhead inside a clip, a few frames away from its edges.")
                                       : fmt::format("Move the playhead inside the selected {}, away from its ends.", kind));
}

// Moving the playhead and the marks.
bool navigate(Editor& editor, EditorState& s, EditorCommand c, double frame_ms) {
  const double ph = s.playhead_ms;
  switch (c.tag()) {
    case CommandTag::FrameBack: seek(s, std::round(ph / frame_ms) * frame_ms - frame_ms); return true;
    case CommandTag::FrameForward: seek(s, std::round(ph / frame_ms) * frame_ms + frame_ms); return true;
    case CommandTag::SecondBack: seek(s, ph - 1000); return true;
    case CommandTag::SecondForward: seek(s, ph + 1000); return true;
    case CommandTag::GoStart: seek(s, 0); return true;
    case CommandTag::GoEnd: seek(s, s.length_ms()); return true;
    case CommandTag::PrevEdit: {
      const auto points = edit_points(s);
      for (auto it = points.rbegin(); it != points.rend(); ++it)
        if (*it < ph - 1) {
          seek(s, *it);
          break;
        }
      return true;
    }
    case CommandTag::NextEdit:
      for (double p : edit_points(s))
        if (p > ph + 1) {
          seek(s, p);
          break;
        }
      return true;
    case CommandTag::MarkIn: editor.mark_in = ph; return true;
    case CommandTag::MarkOut: editor.mark_out = ph; return true;
    case CommandTag::ClearMarks:
      editor.mark_in.reset();
      editor.mark_out.reset();
      return true;
    default: return false;
  }
}

// Splits, cuts, trims and merges of the clips.
bool edit_clips(EditorState& s, EditorCommand c, Outcome& out) {
  const auto clips = edits::target_clips(s);
  switch (c.tag()) {
    case CommandTag::Split: {
      const auto kind = edits::split_at_playhead(s);
      if (!kind) {
        nothing_to_split(s, out);
      } else if (*kind != "clip") {
        out.notice = "Split the " + *kind;
      }
      return true;
    }
    case CommandTag::Delete:
      out.notice = edits::delete_selection(s);
      return true;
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
  const auto zooms = edits::target_zoom_ids(s);
  switch (c.tag()) {
    case CommandTag::AddZoom: edits::add_zoom_at_playhead(s); return true;
    case CommandTag::RemoveAllZooms: {
      const std::size_t n = edits::remove_all_zooms(s);
      out.notice = fmt::format("Removed {} zoom{}", n, n == 1 ? "" : "s");
      return true;
    }
    case CommandTag::RestoreAutoZooms: {
      const std::size_t n = edits::restore_auto_zooms(s);
      out.notice = fmt::format("Restored {} auto zoom{}", n, n == 1 ? "" : "s");
      return true;
    }
    case CommandTag::Loupe:
      if (!zooms.empty()) {
        const int r = edits::toggle_loupe_on_zoom(s, zooms.front());
        if (r == 1) out.notice = "Glass loupe on";
        if (r == 0) out.notice = "Glass loupe off";
      } else {
        edits::add_loupe_at_playhead(s);
        out.notice = "Added a glass loupe";
      }
      return true;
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
      } else if (c.tag() == CommandTag::RemoveMasks) {
        out.notice = "Removed " + counted(edits::remove_all_masks(s), "mask");
      } else {
        edits::add_mask_at_playhead(s, MaskKind::Blur);
        out.say("Mask added", "Drag the box on the preview to cover what to hide.");
      }
      return true;
    case CommandTag::AddMarker: edits::add_marker(s); return true;
    case CommandTag::AddNote:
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

// Undo and redo, and the commands of the words.
bool history_and_words(Editor& editor, EditorState& s, EditorCommand c, Outcome& out) {
  switch (c.tag()) {
    case CommandTag::Undo: {
      const std::string* label = s.journal.head_label();
      const std::string name = label ? *label : std::string();
      if (s.undo() && !name.empty()) out.toast = session::undo_notice(name);
      return true;
    }
    case CommandTag::Redo: {
      const std::string name = s.journal.redo.empty() ? std::string() : s.journal.redo.back().label;
      if (s.redo() && !name.empty()) out.toast = session::redo_notice(name);
      return true;
    }
    case CommandTag::HideFromCaptions:
    case CommandTag::RestoreWords:
    case CommandTag::CorrectText:
    case CommandTag::ParagraphBreak: {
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

void run_command(Editor& editor, EditorCommand c, double frame_ms) {
  if (!editor.project || c.is_menu()) return;
  EditorState& s = *editor.project;
  Outcome out;
  if (!navigate(editor, s, c, frame_ms) && !edit_clips(s, c, out) && !edit_items(s, c, out) &&
      !history_and_words(editor, s, c, out))
    log::line("editor", fmt::format("{} is not available yet", describe(c).id));
  if (out.notice) editor.push_effect(EditorEffect::edit_notice(std::move(*out.notice)));
  if (out.toast) editor.push_effect(std::move(*out.toast));
}

}  // namespace palvoro::commands
