#pragma once
// Text on cards: a string and a small style become a shaped, wrapped block
// that can be measured, asked for word and glyph boxes, and drawn into a
// card canvas whole, by glyph range or word by word.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// One run of rich text before layout. `id` is its decoration: 0 plain,
// 1..999 the n-th emphasised run, 1001 + k the k-th key chip.
struct RichSpan {
  std::string text;
  std::uint64_t id = 0;
  bool own_weight = false;
  std::uint16_t weight = 400;
  float size_factor = 1;  // of the block's size
  bool monospace = false;
};

// The box of one decorated run on one line, relative to the text origin.
struct SpanBox {
  float x = 0, y = 0, width = 0, height = 0;
  std::uint64_t id = 0;
  std::uint64_t line = 0;
  std::uint64_t first_glyph = 0;  // running index over the whole text
};

struct CardRichStyle {
  float size = 16;
  float line_height = 1.25f;
  float letter_spacing = 0;  // em
  std::uint16_t weight = 400;
  bool monospace = false;
  bool upper = false;
  bool chips = true;  // key chips and emphasis markup
};

struct CardRichText {
  std::vector<SpanBox> boxes;
  CardText text;
  std::uint64_t glyphs = 0;
  float width = 0, height = 0;
  float base_size = 16;
};

// The colours rich text reads (linear light, straight alpha).
struct RichColours {
  LinearColor text{0, 0, 0, 1}, accent{0, 0, 0, 1}, key_fg{0, 0, 0, 1};
  std::optional<LinearColor> accent_bg, accent_line;
  LinearColor key_bg{1, 1, 1, 1}, key_edge{0.7f, 0.7f, 0.7f, 1}, key_line{0, 0, 0, 0.12f};
};

namespace callouts {
// Callout text split into plain runs (kind 0), emphasised runs between
// asterisks (kind 1) and keys (kind 2): modifier glyphs one by one, then a
// key name or a single key after them.
struct TextToken {
  std::uint64_t kind = 0;
  std::string text;
  bool operator==(const TextToken&) const = default;
};
std::vector<TextToken> text_tokens(std::string_view text);
}  // namespace callouts

namespace raster {

inline constexpr const char* kCardFamily = "Figtree";
inline constexpr const char* kCardMonoFamily = "JetBrains Mono";

// Font sizes are kept within this range so that absurd sizes never ask the
// glyph rasteriser for gigantic bitmaps.
inline constexpr float kMinTextSize = 0.5f;
inline constexpr float kMaxTextSize = 2048.0f;

CardText layout_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style,
                     std::optional<float> wrap_width, std::optional<std::string> family = std::nullopt);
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

// Rich text: spans with their own family, weight, size and decoration.
CardText layout_spans(text::FontSystem& fonts, std::span<const RichSpan> spans, const CardTextStyle& style,
                      std::optional<float> wrap_width);
std::vector<SpanBox> span_boxes(const CardText& t);
CardRichText layout_rich(text::FontSystem& fonts, std::string_view str, const CardRichStyle& style,
                         std::optional<float> wrap_width);
// Decorations (emphasis marks, key chips) then glyphs, up to `limit` glyphs.
void draw_rich(text::FontSystem& fonts, CardCanvas& canvas, const CardRichText& t, float x, float y,
               const RichColours& colours, std::uint64_t limit = UINT64_MAX);
void draw_rich(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, std::span<const SpanBox> boxes,
               float base_size, float x, float y, const RichColours& colours, std::uint64_t limit = UINT64_MAX);

std::vector<CardBox> word_boxes(const CardText& t);
std::vector<CardBox> glyph_boxes(const CardText& t);
std::uint64_t glyph_count(const CardText& t);

}  // namespace raster
}  // namespace palvoro
