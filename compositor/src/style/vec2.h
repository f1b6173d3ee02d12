#pragma once
// A point or a size in pixels, shared by everything that places pictures on
// the canvas.

namespace palvoro {

struct Vec2 {
  double x = 0;
  double y = 0;
  bool operator==(const Vec2&) const = default;
};

}  // namespace palvoro
