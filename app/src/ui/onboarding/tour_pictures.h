#pragma once
// The tour's poster and chapter pictures, drawn by the program itself: one
// of its own wallpapers behind a recorded screen, and on it the mark of
// what the chapter shows (the recording bar, a zoom on a click, a callout,
// a voice, an export, a presenter, an agent's terminal).

#include "app/src/ui/onboarding/tour.h"

namespace palvoro::onboarding::tour {

// The poster for `chapter` -1, else that chapter's picture (0..8), at
// width × height pixels; straight-alpha RGBA, opaque.
Picture drawn_picture(int chapter, int width, int height);

}  // namespace palvoro::onboarding::tour
