#pragma once
// Number badges: a disc filled solid or with one of the warm gradients, with
// its number centred on it, and the step badge that sits on a paper halo.

#include <cstdint>

#include "compositor/src/cards/callout_colors.h"
#include "compositor/src/cards/raster.h"
#include "compositor/src/text/font_system.h"

namespace palvoro::cards {

struct BadgeFill {
  BodyFill kind = BodyFill::Solid;
  std::uint32_t rgb = 0;  // for a solid fill
  std::uint8_t alpha = 255;
};

// The colour of a gradient fill at t in 0..1 down the shape (apricot or glow).
LinearColor fill_colour_at(const BadgeFill& fill, float t);

void number_badge(text::FontSystem& fonts, CardCanvas& c, CardPoint centre, float diameter, std::uint32_t number,
                  const BadgeFill& fill, std::uint32_t text_rgb);
// A paper disc of radius 13.5 u with an apricot badge of diameter 23 u on it.
void haloed_number_badge(text::FontSystem& fonts, CardCanvas& c, CardPoint centre, float unit, std::uint32_t number);

}  // namespace palvoro::cards
