#pragma once
// Which screen zoom is in force at an output time, and where the zoomed
// screen picture lies. Both are pure functions of their inputs.

#include <optional>
#include <span>

#include "compositor/src/scene/scene.h"

namespace palvoro::zoom {

// How far ahead of its start a zoom is reported when it animates early.
inline constexpr double kEarlyStartS = 0.35;
// How long an instant zoom keeps reporting "back to 1" after it ends, so
// that the framing jumps back instead of gliding.
inline constexpr double kInstantReturnS = 0.05;

struct ZoomState {
  double scale = 1;  // at least 1
  Vec2 focus{0.5, 0.5};  // fractions of the screen picture
  bool instant = false;
  bool operator==(const ZoomState&) const = default;
};

// A rectangle by its centre and size, in output pixels.
struct Rect {
  Vec2 center;
  Vec2 size;
  bool operator==(const Rect&) const = default;
};

// The zoom in force at output time `t` (seconds), or none. A segment listed
// earlier wins where segments overlap.
std::optional<ZoomState> state_at(std::span<const ZoomSegment> segments, bool start_early, double t);

// Where the screen lies zoomed by `scale` about `focus`, with the focus put
// at `anchor` as far as keeping `cover` covered allows. With `fill` the
// factor grows until the zoomed screen covers `cover`.
Rect screen_rect(const Rect& base, const Rect& cover, Vec2 focus, double scale, bool fill, Vec2 anchor);

}  // namespace palvoro::zoom
