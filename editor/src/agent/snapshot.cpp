// Snapshot of the editor state for one agent edit call.

#include "editor/src/agent/snapshot.h"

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
  ++s.preview_counter;  // an open preview redraws from the restored document
}

}  // namespace palvoro::agents
