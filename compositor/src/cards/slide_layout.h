#pragma once
// Slide templates as display lists: which texts, bars, panels and picture
// slots a slide shows on a card of a given size, where and in which colours;
// and the drawing of those shapes on a card canvas.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compositor/src/cards/card_text.h"
#include "compositor/src/cards/raster.h"
#include "compositor/src/cards/slide_palette.h"
#include "compositor/src/pictures/picture_cache.h"
#include "project/src/slides/slide.h"

namespace palvoro {

// Which part of a template an item belongs to; the slide drawing reveals
// items by role. 0..4 are the logo with its motion.
enum class CardRole : std::uint8_t {
  LogoStill = 0,
  LogoFade = 1,
  LogoRise = 2,
  LogoGentleScale = 3,
  LogoLegacy = 4,
  Static = 5,
  Bar = 6,
  Headline = 7,
  Body = 8,
  Number = 9,
  Picture = 10,
};

namespace card_shape {
struct Picture {
  float x = 0, y = 0, width = 0, height = 0;
  SharedPicture picture;
};
struct Text {
  float x = 0, y = 0;
  LinearColor colour;
  std::shared_ptr<const CardText> text;
  std::int64_t part = -1;  // 0 headline, 1 body, 2 point row, -1 other
  std::uint64_t row = 0;
};
struct AccentBox {
  float radius = 0;
  float x = 0, y = 0, width = 0, height = 0;
};
struct Outline {
  float radius = 0, stroke = 1;
  float x = 0, y = 0, width = 0, height = 0;
  LinearColor colour;
};
struct Box {
  float radius = 0;
  float x = 0, y = 0, width = 0, height = 0;
  LinearColor colour;
};
struct Shadow {
  float radius = 0, opacity = 0;
  float x = 0, y = 0, width = 0, height = 0;
};
struct PictureSlot {
  bool fit = false;  // true: contained; false: covering, cropped and centred
  float radius = 0;
  SharedPicture picture;  // none: the drawing's fallback picture
  float x = 0, y = 0, width = 0, height = 0;
};
// A line from a start point to an end point of its box (fractions of the
// box), bent to one side, with an end mark at each end (0 dot, 1 arrow
// head, 2 none). Samples `first`..`last` of 0..32 are drawn.
struct BentLine {
  std::uint8_t start_end = 2, finish_end = 2;
  float width = 1;
  float x = 0, y = 0, w = 0, h = 0;
  LinearColor colour;
  double bend = 0;
  double sx = 0, sy = 0.5, ex = 1, ey = 0.5;
  std::uint64_t first = 0, last = 32;
};
}  // namespace card_shape

using CardShape = std::variant<card_shape::Picture, card_shape::Text, card_shape::AccentBox, card_shape::Outline,
                               card_shape::Box, card_shape::Shadow, card_shape::PictureSlot, card_shape::BentLine>;

struct CardItem {
  CardRole role = CardRole::Static;
  CardShape shape;
};

struct CardLayout {
  std::vector<CardItem> items;                 // drawing order
  std::vector<std::vector<CardShape>> groups;  // point rows revealed one by one
  bool fits = true;
};

struct ShapeBounds {
  float left = 0, top = 0, width = 0, height = 0;
};

namespace cards {

// The layout unit: a hundredth of the largest 16:9 box inside the card.
inline float layout_unit(float W, float H) { return std::min(W, H * 16.0f / 9.0f) / 100.0f; }

// Moves a shape by (dx, dy).
void move_shape(CardShape& shape, float dx, float dy);
ShapeBounds shape_bounds(const CardShape& shape);

// The template's display list. `picture` is the slide's picture for the
// picture templates; `number_text` replaces the drawn big number.
CardLayout template_layout(CardContext& ctx, const SlideItem& slide, float W, float H, float u,
                           const SlidePalette& palette, const SharedPicture& picture, bool placeholders,
                           const std::optional<std::string>& number_text, bool narrow);

// The one entry through which slide cards are laid out: the template with a
// band kept free for the slide's logo (already chosen by the caller) and the
// logo on top; an end card with an automatic logo shows it in its logo slot.
CardLayout slide_layout(CardContext& ctx, const SlideItem& slide, const std::optional<Logo>& logo, float W, float H,
                        const SlidePalette& palette, const SharedPicture& picture, bool placeholders,
                        const std::optional<std::string>& number_text);

// Draws one shape moved by (dx, dy); `glyph_filter` (when set) keeps only
// some words of texts.
void draw_shape(CardContext& ctx, CardCanvas& canvas, const CardShape& shape, float dx, float dy,
                const SharedPicture& fallback, const SlidePalette& palette, const raster::WordFilter* glyph_filter);

// A whole slide card: background, then every item and group, all revealed.
CardCanvas draw_slide(CardContext& ctx, const SlideItem& slide, std::uint32_t width, std::uint32_t height,
                      std::uint8_t default_theme, const SharedPicture& picture, bool placeholders);

}  // namespace cards
}  // namespace palvoro
