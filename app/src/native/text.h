#pragma once
// Text, key caps and icon glyphs in native panels: the font a panel asks for,
// its metrics, measuring, placing (alignment, capitals centred on y),
// shortening with an ellipsis, and blending glyph images into a painter.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/src/native/colour.h"
#include "app/src/native/painter.h"

namespace palvoro {

// Metrics relative to the em: ascent (above the baseline, positive), descent
// (below, negative), line gap, capital height.
struct FontMetrics {
  double ascent = 0.95;
  double descent = -0.25;
  double line_gap = 0;
  double cap_height = 0.7;
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

struct Font {
  static constexpr std::uint8_t kSans = 0;  // Figtree
  static constexpr std::uint8_t kMono = 1;  // JetBrains Mono
  static constexpr std::uint8_t kRegular = 0, kMedium = 1, kSemiBold = 2, kBold = 3;

  double size = 13;  // points
  std::uint8_t family = kSans;
  std::uint8_t weight = kRegular;  // mono: odd = Medium, even = Regular

  static constexpr Font sans(double size, std::uint8_t weight = kRegular) { return Font{size, kSans, weight}; }
  static constexpr Font mono(double size, std::uint8_t weight = kRegular) { return Font{size, kMono, weight}; }

  // In points: the metric × size.
  double ascent() const;
  double descent() const;
  double line_gap() const;
  double cap_height() const;
  // size × (ascent − descent + line gap).
  double line_height() const;
};

// 0 left (x is the left edge), 1 centre, anything else right.
using TextAlign = std::uint8_t;
inline constexpr TextAlign kAlignLeft = 0;
inline constexpr TextAlign kAlignCentre = 1;
inline constexpr TextAlign kAlignRight = 2;

// A glyph image as the text engine gives it, in device pixels. Kinds:
// 0 one coverage byte a pixel; 1 four bytes whose first three are coverages
// (their mean is used); 2 four bytes of straight R, G, B and coverage.
struct CoverageImage {
  const std::uint8_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t kind = 0;
};

struct TextSize {
  double width = 0;
  double line_height = 0;
};

namespace style {

// Cached per thread by (family, weight).
FontMetrics font_metrics(std::uint8_t family, std::uint8_t weight);
TextSize measure_text(std::string_view text, const Font& font);
// y is the line's visual centre (capitals centred on it); returns the
// measured width, also when the colour is transparent and nothing is drawn.
double draw_text(Painter& p, std::string_view text, const Font& font, Colour colour, double x, double y,
                 TextAlign align, double letter_spacing = 0);
double draw_text_ellipsized(Painter& p, std::string_view text, const Font& font, Colour colour, double x, double y,
                            double max_width);
// The first character of `text` from the icon font (set 0 regular, any other
// filled), its ink centred on (cx, cy).
void draw_glyph(Painter& p, std::string_view text, double size, std::uint8_t icon_set, Colour colour, double cx,
                double cy);
// A row of key caps (sans Medium 11) centred vertically on y; returns the
// distance from x to the last cap's right edge.
double draw_keycaps(Painter& p, std::span<const std::string> keys, double x, double y, Colour text_colour,
                    Colour cap_colour);
// Source-over of a straight colour at each image pixel's coverage (times the
// top clip) onto the top layer, in exact 8-bit arithmetic.
void blend_coverage(Painter& p, const CoverageImage& image, std::int32_t dx, std::int32_t dy, Colour colour);

}  // namespace style

namespace style_common {

// The text when it fits, else its longest prefix (whole characters, trailing
// white space dropped) with "…" that fits, else "…" alone.
std::string ellipsize(std::string_view text, const Font& font, double max_width);
// The width draw_keycaps would take; 0 for no keys.
double keycaps_width(std::span<const std::string> keys);

}  // namespace style_common
}  // namespace palvoro
