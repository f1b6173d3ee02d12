#pragma once
// The animated change at a join of the timeline, stored on the slice that
// starts at that join.

#include <cstdint>

#include "base/src/json/json.h"

namespace palvoro {

// How the picture moves from one piece to the next. "cut" is the plain cut.
enum class Move : std::uint8_t { Cut, Fade, Float, SlideOver, ZoomThrough };
PV_JSON(Move);

struct Transition {
  Move move = Move::Cut;
  double ms = 0;

  // The editor's way to make one: a length within 200..2000 ms; a length that
  // is not a number gives 600 ms.
  static Transition make(Move move, double ms);

  bool operator==(const Transition&) const = default;
};
PV_JSON(Transition);

}  // namespace palvoro
