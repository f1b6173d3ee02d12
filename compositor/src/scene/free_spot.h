#pragma once
// Where a new note box fits best in the output frame: the candidate spot
// whose box overlaps what is on screen least.

#include <span>

#include "compositor/src/scene/screen_fit.h"

namespace palvoro {

// A box on screen, in output pixels.
struct Box {
  Vec2 center;
  Vec2 size;
};

namespace callouts {

// The note box size for an output frame: 360 x 72 pixels at 1080 lines.
Vec2 note_box_size(double width, double height);

// The pointer's obstacle: 180 x 180 pixels at 1080 lines around it.
Box pointer_box(double width, double height, Vec2 pointer_px);

// The spot (0..1 of the frame) among the fixed candidates whose note box
// overlaps the obstacles least; ties keep the earlier candidate.
Vec2 free_spot(double width, double height, std::span<const Box> obstacles);

}  // namespace callouts
}  // namespace palvoro
