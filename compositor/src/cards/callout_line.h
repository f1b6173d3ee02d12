#pragma once
// The line that joins a callout to its spot: its path (straight, bowed or
// with one rounded corner), the part of it drawn so far, and the line drawn
// alone into a small image whose origin is the line's start.

#include <cstdint>
#include <vector>

#include "compositor/src/cards/card_image.h"
#include "project/src/callouts.h"

namespace palvoro::cards {

enum class LineShapeKind : std::uint8_t { Straight, Curved, Elbow };

struct LineShape {
  LineShapeKind kind = LineShapeKind::Straight;
  float bend = 0;  // Curved: how far the line bows, as a factor of its length
};

// The points of a line from `a` to `b`; `unit` sizes the elbow's corner.
std::vector<CardPoint> connector_points(CardPoint a, CardPoint b, LineShape shape, float unit);

// The first `fraction` of a line's length.
std::vector<CardPoint> trim_polyline(const std::vector<CardPoint>& points, float fraction);

struct LineArt {
  CardPoint to;  // the end point, relative to the start
  LineShape shape;
  LineEnd end = LineEnd::Dot;
  float unit = 1;  // stroke unit in pixels
  std::uint32_t halo = 0xF7F5F2;  // the band under the line and its end
  std::uint8_t halo_alpha = 242;
  std::uint32_t line = 0xFF8A5C;
  float drawn = 1;    // the drawn fraction of the length, 0..1
  bool fine = false;  // one thin stroke without the halo band
};

CardImage draw_callout_line(const LineArt& art);

}  // namespace palvoro::cards
