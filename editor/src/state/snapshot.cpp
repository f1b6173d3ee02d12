// Snapshot of the editor state for one agent edit call.

#include "editor/src/state/snapshot.h"

#include <algorithm>
#include <utility>

namespace palvoro::agents {

AgentSnapshot AgentSnapshot::take(const EditorState& s) {
  AgentSnapshot out;
  out.project = s.project;
  out.style = s.style;
  out.journal = s.journal;
  out.transcript = s.transcript;
  out.clips = s.clips;
  out.selected = s.selected;
  out.multi_selection = s.multi_selection;
  out.selected_elements = s.selected_elements;
  out.word_selection = s.word_selection;
  out.text_caret = s.text_caret;
  out.slice_preview = s.slice_preview;
  out.pending_label = s.pending_label;
  out.stage_text_target = s.stage_text_target;
  out.stage_slide_slot = s.stage_slide_slot;
  out.slide_preview = s.slide_preview;
  out.defaults_preview = s.defaults_preview;
  out.new_voiceover_files = s.new_voiceover_files;
  out.mask_area = s.mask_area;
  out.preview_counter = s.preview_counter;
  out.focus_slide_text = s.focus_slide_text;
  out.in_mark = s.in_mark;
  out.out_mark = s.out_mark;
  out.playhead_ms = s.playhead_ms;
  out.default_zoom_level = s.default_zoom_level;
  out.edit_revision = s.edit_revision;
  out.project_revision = s.project_revision;
  out.clip_revision = s.clip_revision;
  out.transcript_revision = s.transcript_revision;
  out.dirty = s.dirty;
  out.slides_prune_pending = s.slides_prune_pending;
  return out;
}

void AgentSnapshot::restore(EditorState& s) && {
  // A reference taken into the call's slices or zooms stays good past the
  // restore, as it does past an undo.
  s.keep_replaced_lists();
  s.project = std::move(project);
  s.style = std::move(style);
  s.journal = std::move(journal);
  s.transcript = std::move(transcript);
  s.clips = std::move(clips);
  s.selected = selected;
  s.multi_selection = std::move(multi_selection);
  s.selected_elements = std::move(selected_elements);
  s.word_selection = word_selection;
  s.text_caret = text_caret;
  s.slice_preview = std::move(slice_preview);
  s.pending_label = std::move(pending_label);
  s.stage_text_target = stage_text_target;
  s.stage_slide_slot = stage_slide_slot;
  s.slide_preview = std::move(slide_preview);
  s.new_voiceover_files = std::move(new_voiceover_files);
  s.mask_area = mask_area;
  s.focus_slide_text = focus_slide_text;
  s.in_mark = in_mark;
  s.out_mark = out_mark;
  s.playhead_ms = playhead_ms;
  s.default_zoom_level = default_zoom_level;
  s.edit_revision = edit_revision;
  s.project_revision = project_revision;
  s.clip_revision = clip_revision;
  s.transcript_revision = transcript_revision;
  s.dirty = dirty;
  s.slides_prune_pending = slides_prune_pending;
  // An open preview redraws from the restored document: the counter moves
  // past every value the call may have shown it.
  s.preview_counter = std::max(s.preview_counter, preview_counter) + 1;
  // A slide defaults preview is stamped with the edit revision, which comes
  // back with the rest: one that was current at the take stays current.
  s.defaults_preview = std::move(defaults_preview);
}

}  // namespace palvoro::agents
