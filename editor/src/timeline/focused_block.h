#pragma once
// The effect's block (a zoom, a callout, a blur…) that has the keyboard's
// focus in its lane, as the lane drew it last: X, Delete and Backspace
// remove that block, selected or not, as X removes the focused clip. Kept
// in the host's memory beside the widget's id, so it counts only while that
// widget still has the focus.

#include <optional>

#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::timeline {

struct FocusedBlock {
  SelectedItem item;
  ui_kit::Id widget = 0;
};

inline ui_kit::Id focused_block_key() { return ui_kit::make_id("timeline:focused-block"); }

// Called by the lane while the block's widget has the focus.
inline void note_focused_block(ui_kit::Host& host, SelectedItem item, ui_kit::Id widget) {
  host.put(focused_block_key(), FocusedBlock{item, widget});
}

// The block whose widget has the focus now, if any.
inline std::optional<SelectedItem> focused_block(ui_kit::Host& host) {
  const FocusedBlock* b = host.get<FocusedBlock>(focused_block_key());
  if (!b || b->widget == 0 || b->widget != host.focused()) return std::nullopt;
  return b->item;
}

}  // namespace palvoro::timeline
