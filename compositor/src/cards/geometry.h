#pragma once
// Geometry the slide drawing and the editor share: template parts the person
// dragged, the bent line of lines and arrows, straight-alpha pictures of
// card canvases and file modification times.

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "compositor/src/cards/slide_layout.h"

namespace palvoro {

struct PartRegionBox {
  SlidePart part = SlidePart::Logo;
  ShapeBounds rect;
};

namespace cards {

// The template part a layout item belongs to, if any.
std::optional<SlidePart> part_of(const CardItem& item, SlideTemplate tpl);
// One region per part that has shapes, sorted by part.
std::vector<PartRegionBox> part_regions(const CardLayout& layout, SlideTemplate tpl);
// The pixel offset of a part moved by (dx, dy) fractions of the card.
std::pair<float, float> moved_offset(const ShapeBounds& region, std::pair<double, double> d, float W, float H);
void apply_moved_parts(CardLayout& layout, const SlideItem& slide, float W, float H);
// The quadratic bent line from A to B at t in 0..1; bend in -1..1.
std::pair<double, double> bent_line_point(double ax, double ay, double bx, double by, double bend, double t);
// The canvas as a straight-alpha sRGB picture.
RgbaPicture unpremultiplied_image(const CardCanvas& canvas);

}  // namespace cards

}  // namespace palvoro
