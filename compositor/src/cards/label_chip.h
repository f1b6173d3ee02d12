#pragma once
// The click label chip: a small shadowed pill naming the kind of click in a
// monospace face and, when known, the clicked element beside it.

#include <optional>
#include <string_view>

#include "compositor/src/cards/card_image.h"
#include "compositor/src/text/font_system.h"

namespace palvoro::cards {

struct ChipColours {
  LinearColor pill;
  LinearColor kind;
  LinearColor element;
};

// `scale` is the chip's size factor; 12 x scale of free space is kept on
// every side of the 16 x scale high pill (the image's origin is the pill's
// top-left corner).
CardImage render_label_chip(text::FontSystem& fonts, std::string_view kind, std::optional<std::string_view> element,
                            float scale, const ChipColours& colours);

}  // namespace palvoro::cards
