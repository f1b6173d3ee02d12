#pragma once
// The picture that goes out at a join: while a part comes in with an
// animated transition, the picture from just before the join stays on
// screen and moves away. These answers say, for an output time, whether
// that outgoing picture shows, which time it is taken from and where it
// goes; the export, the preview and the compositor ask them every frame.

#include <optional>

#include "compositor/src/scene/scene.h"

namespace palvoro::motion {

// The outgoing picture of a join transition at an output time.
struct OutgoingPicture {
  double from = 0;        // s: where the incoming part and its transition begin
  double frame_time = 0;  // s: from − 0.0001, the output time whose frame is held
  double dx = 0, dy = 0;  // offset, fractions of the output width and height
  double scale = 1;
  double opacity = 0;     // above 0
  // Mixed with the incoming part (dissolves and zooms); otherwise it lies
  // under it.
  bool layer = false;
};

// The outgoing picture visible at output time t (seconds), or none: none
// with the joins feel off, outside a part's transition, or once the
// transition has faded it away.
std::optional<OutgoingPicture> join_at(const Scene& scene, double t);

// What the held picture of the join at t is made from: the output time of
// the held frame, its source time in the recording (the frame to decode
// and upload into the compositor's held slot) and whether a slide shows
// then (no recorded frame is needed).
struct HeldSource {
  double from = 0;          // s, the join's start
  double output_time = 0;   // s
  double source_time = 0;   // s
  bool slide = false;
};
std::optional<HeldSource> held_source_at(const Scene& scene, double t);

}  // namespace palvoro::motion
