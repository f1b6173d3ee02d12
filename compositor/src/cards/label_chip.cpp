#include "compositor/src/cards/label_chip.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/cards/card_text.h"

namespace palvoro::cards {

namespace {

// Absurd scales would ask for enormous canvases; a NaN or non-positive scale
// draws the chip at its natural size.
float usable_scale(float s) {
  if (!std::isfinite(s) || s <= 0) return 1.0f;
  return std::clamp(s, 0.05f, 64.0f);
}

}  // namespace

CardImage render_label_chip(text::FontSystem& fonts, std::string_view kind, std::optional<std::string_view> element,
                            float scale, const ChipColours& colours) {
  const float s = usable_scale(scale);

  CardTextStyle kind_style;
  kind_style.size = 6.9f * s;
  kind_style.line_height = 1.0f;
  kind_style.weight = 500;
  kind_style.monospace = true;
  const CardText kind_text = raster::layout_text(fonts, kind, kind_style, std::nullopt);

  std::optional<CardText> element_text;
  if (element) {
    CardTextStyle el_style;
    el_style.size = 7.9f * s;
    el_style.line_height = 1.0f;
    el_style.weight = 600;
    element_text = raster::layout_text(fonts, *element, el_style, std::nullopt);
  }

  const float margin = 12 * s, pill_h = 16 * s, radius = 5 * s;
  float pill_w = 10 * s + kind_text.widest;
  if (element_text) pill_w += element_text->widest + 4.5f * s;

  const auto w = static_cast<std::uint64_t>(std::max(1.0f, std::ceil(24 * s + pill_w)));
  const auto h = static_cast<std::uint64_t>(std::max(1.0f, std::ceil(40 * s)));
  CardCanvas canvas(w, h);

  raster::soft_shadow(canvas, CardRect{margin, margin + 1.5f * s, pill_w, pill_h}, radius, 6 * s, 0.3f);
  raster::fill_round_rect(canvas, CardRect{margin, margin, pill_w, pill_h}, radius, colours.pill);

  const float mid = margin + pill_h / 2;
  raster::draw_text(fonts, canvas, kind_text, margin + 5 * s, mid - kind_text.height / 2, colours.kind);
  if (element_text) {
    raster::draw_text(fonts, canvas, *element_text, margin + 5 * s + kind_text.widest + 4.5f * s,
                      mid - element_text->height / 2 - 0.3f * s, colours.element);
  }

  CardImage out;
  out.pixels = raster::encode_rgba8(canvas);
  out.width = canvas.width;
  out.height = canvas.height;
  out.origin = CardPoint{margin, margin};
  out.box = CardRect{margin, margin, pill_w, pill_h};
  return out;
}

}  // namespace palvoro::cards
