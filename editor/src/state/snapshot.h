#pragma once
// What an agent edit call puts back when it fails or only checks: the
// project, the working look, the undo journal, the transcript, the clip ids,
// the selections, the text being typed into, the open slide and slide
// defaults previews, the playhead, the counters, the dirty flag, the
// voiceover files recorded since opening and the mask the preview's box
// edits, as they were before the call. The project folder and the asset
// stage stay as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/previews.h"

namespace palvoro::agents {

struct AgentSnapshot {
  Project project;
  Style style;
  Journal journal;
  std::optional<Transcript> transcript;
  ClipCache clips;
  SelectedItem selected;
  std::vector<SelectedItem> multi_selection;
  std::vector<std::uint64_t> selected_elements;
  std::optional<WordRange> word_selection;
  std::optional<TextCaret> text_caret;
  std::optional<SlicePreview> slice_preview;
  std::optional<std::string> pending_label;
  std::optional<SelectedItem> stage_text_target;
  std::optional<SlideTextSlot> stage_slide_slot;
  std::optional<SlidePreview> slide_preview;
  std::optional<DefaultsPreview> defaults_preview;
  std::vector<std::string> new_voiceover_files;
  std::optional<std::pair<std::uint64_t, std::size_t>> mask_area;
  std::uint64_t preview_counter = 0;
  std::optional<std::uint64_t> focus_slide_text;
  std::optional<double> in_mark;
  std::optional<double> out_mark;
  double playhead_ms = 0;
  double default_zoom_level = 2.0;
  std::uint64_t edit_revision = 0;
  std::uint64_t project_revision = 0;
  std::uint64_t clip_revision = 0;
  std::uint64_t transcript_revision = 0;
  bool dirty = false;
  bool slides_prune_pending = false;

  static AgentSnapshot take(const EditorState& state);
  // Puts everything back. Revisions go back too: the state is then exactly
  // what readers saw before the call. Derived caches are emptied, and an open
  // preview is told the document changed under it (a slide defaults preview
  // that was current at the take stays current).
  void restore(EditorState& state) &&;
};

}  // namespace palvoro::agents
