#pragma once
// Text on cards: a string and a small style become a shaped, wrapped block
// that can be measured, asked for word and glyph boxes, and drawn into a
// card canvas whole, by glyph range or word by word.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/cards/raster.h"
#include "compositor/src/text/layout.h"

namespace palvoro {

struct CardTextStyle {
  float size = 16;            // px
  float line_height = 1.2f;   // factor of the size
  float letter_spacing = 0;   // em; 0 means none
  std::uint16_t weight = 400;
  bool centred = false;
  bool monospace = false;
};

struct CardText {
  std::optional<float> wrap_width;
  CardTextStyle style;
  text::TextLayout layout;
  std::uint64_t line_count = 0;
  float widest = 0;
  float height = 0;  // max(line count, 1) x size x line-height factor
};

struct CardBox {
  float x = 0, y = 0, width = 0, height = 0;
  std::uint64_t line = 0;
};

namespace raster {

inline constexpr const char* kCardFamily = "Figtree";
inline constexpr const char* kCardMonoFamily = "JetBrains Mono";

// Font sizes are kept within this range so that absurd sizes never ask the
// glyph rasteriser for gigantic bitmaps.
inline constexpr float kMinTextSize = 0.5f;
inline constexpr float kMaxTextSize = 2048.0f;

CardText layout_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style,
                     std::optional<float> wrap_width, std::optional<std::string> family = std::nullopt);
CardText layout_plain(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style,
                      std::optional<float> wrap_width);
CardText layout_icon(text::FontSystem& fonts, std::string_view glyph, float size, bool filled);
// (widest, height) of the text laid out without wrapping.
std::pair<float, float> measure_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style);

void draw_text(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, float x, float y,
               const LinearColor& colour);
// Only the glyphs whose running index i (over all lines) has from <= i < to.
void draw_text_range(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, CardPoint at,
                     const LinearColor& colour, std::uint64_t from, std::uint64_t to);
// Only the glyphs of the words the filter keeps, by (line index, word index).
using WordFilter = std::function<bool(std::uint64_t line, std::uint64_t word)>;
void draw_text_filtered(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, float x, float y,
                        const LinearColor& colour, const WordFilter& keep);

std::vector<CardBox> word_boxes(const CardText& t);
std::vector<CardBox> glyph_boxes(const CardText& t);
std::uint64_t glyph_count(const CardText& t);

}  // namespace raster
}  // namespace palvoro
