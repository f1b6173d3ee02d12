/*
 * Changes the transition settings kept in the style and the overrides kept on single slices. Style
 * changes go through `set_style` and slice changes through `commit`, with an edit group joining
 * the two when a reset accompanies a new look. Overrides are cleared on a copy of the slice list,
 * which is committed only if it differs from the project's.
 */
#include "editor/src/state/edits/transition_edits.h"


#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/part_edits.h"
#include "project/src/slides/placement.h"

namespace palvoro::edits {

namespace {

// An unset transition and an explicit cut both count as no movement.
bool moves(const std::optional<Transition>& t) { return t && t->move != Move::Cut; }

std::vector<Slice> without_own_transitions(std::vector<Slice> slices) {
  for (Slice& slice : slices) slice.transition.reset();
  return slices;
}

}  // namespace

void set_transitions(EditorState& s, TransitionLook look, bool reset) {
  Style next = s.style;
  motion::apply_transition_look(look, next.motion);
  s.begin_edit_group();
  s.set_style(std::move(next), "Transitions");
  if (reset) {
    auto slices = without_own_transitions(s.project.slices);
    if (slices != s.project.slices) commit(s, "Transitions", ProjectChange::slices(s.project, std::move(slices)));
  }
  s.end_edit_group();
}

void use_look_everywhere(EditorState& s) {
  auto slices = without_own_transitions(s.project.slices);
  if (slices == s.project.slices) return;
  commit(s, "Use the look everywhere", ProjectChange::slices(s.project, std::move(slices)));
}

bool any_transition_plays(const EditorState& s) {
  const MotionStyle& m = s.style.motion;
  // The style's moves count only while the joins' feel is on; a slice's own move counts either
  // way.
  if (motion::joins_feel(m) != Feel::Off) {
    if (m.between != Move::Cut || moves(m.slides) || moves(m.cuts)) return true;
  }
  return std::any_of(s.project.slices.begin(), s.project.slices.end(),
                     [](const Slice& slice) { return moves(slice.transition); });
}

void set_transition_speed(EditorState& s, double ms) {
  parts::set_transition_speed(s, slides::clamp_transition_ms(ms));
}

}  // namespace palvoro::edits
