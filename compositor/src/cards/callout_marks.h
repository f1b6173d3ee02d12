#pragma once
// Callout marks: rings and outlines around a clicked element, corner
// brackets, a beacon's dot and pulse, hand-drawn loops, swooshes, highlighter
// bands and arrows, leader lines and step badges, each drawn alone into a
// small image whose origin places it on the frame.

#include <cstdint>
#include <optional>
#include <variant>

#include "compositor/src/cards/callout_colors.h"
#include "compositor/src/cards/card_image.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {

namespace marks {
struct Ring {
  float w = 0, h = 0;
  bool round = false;
  float drawn = 1;
  std::optional<std::uint32_t> step;
};
struct Outline {
  float w = 0, h = 0;
  std::optional<std::uint32_t> step;
};
struct Brackets {
  float w = 0, h = 0;
  float drawn = 1;
};
struct Dot {
  std::optional<std::uint32_t> step;
};
struct Pulse {};
struct Loop {
  float w = 0, h = 0;
  float drawn = 1;
  std::optional<std::uint32_t> step;
};
struct Swoosh {
  float width = 0;
  float drawn = 1;
};
struct Highlight {
  float w = 0, h = 0;
  float drawn = 1;
};
struct HandArrow {
  CardPoint via, to;
  float drawn = 1;
};
struct Leader {
  CardPoint knee, end;
  float drawn = 1;
};
struct Badge {
  std::uint32_t step = 1;
};
}  // namespace marks

using MarkShape = std::variant<marks::Ring, marks::Outline, marks::Brackets, marks::Dot, marks::Pulse, marks::Loop,
                               marks::Swoosh, marks::Highlight, marks::HandArrow, marks::Leader, marks::Badge>;

struct MarkCard {
  MarkShape mark;
  float k = 1;  // pixels per unit
  CardPalette palette;
};

namespace raster {
// Lengths below are multiples of k; the image size never depends on how far
// the mark has drawn, so a texture keeps its size while the mark draws on.
CardImage draw_mark(text::FontSystem& fonts, const MarkShape& mark, float k, const CardPalette& palette);
}  // namespace raster

}  // namespace palvoro
