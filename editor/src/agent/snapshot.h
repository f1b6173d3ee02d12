#pragma once
// What an agent edit call puts back when it fails or only checks: the
// project, the working look, the undo journal, the transcript, the clip ids,
// the selections, the playhead, the counters and the dirty flag, as they were
// before the call. Caches derived from these follow on their own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/state/editor_state.h"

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
  // what readers saw before the call.
  void restore(EditorState& state) &&;
};

}  // namespace palvoro::agents
