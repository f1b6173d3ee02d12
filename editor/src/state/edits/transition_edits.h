#pragma once
// The look's transitions as a whole: choosing one of the four looks,
// dropping the clips' own transitions so the look applies everywhere, and
// whether any join moves at all.

#include "compositor/src/cards/motion.h"

namespace palvoro {

struct EditorState;

namespace edits {

// The look's transitions set to `look`: one undo step "Transitions". With
// `reset`, every clip's own transition goes in the same step.
void set_transitions(EditorState& s, TransitionLook look, bool reset);
// Every clip's own transition dropped: one undo step "Use the look
// everywhere". Nothing is recorded when no clip has one.
void use_look_everywhere(EditorState& s);
// Whether the look or some clip has a transition that moves (a straight cut
// and the short smoothing of a cut do not).
bool any_transition_plays(const EditorState& s);
// The length every transition takes, kept within 200–2000 ms (a value that
// is not a number takes 600 ms): one undo step "Transition speed".
void set_transition_speed(EditorState& s, double ms);

}  // namespace edits
}  // namespace palvoro
