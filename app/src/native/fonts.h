#pragma once
// The panels' text engine: one per thread that draws panel text. Its font
// database holds the program's own Figtree and JetBrains Mono faces (from
// memory) and a fixed set of system faces that fontconfig names for
// characters those lack; nothing else is ever reachable from a panel. Shaped
// layouts are cached by text, family, weight and size in 1/64 points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/src/native/colour.h"
#include "compositor/src/text/font_system.h"
#include "compositor/src/text/layout.h"

namespace palvoro {
class Painter;
}

namespace palvoro::text {

// A layout's cache key. Sizes are quantised so that a repaint at the same
// size finds the layout again.
struct LayoutKey {
  std::string text;
  bool monospace = false;
  std::uint8_t weight = 0;
  std::uint32_t size64 = 0;     // round(size × 64), clamped to the u32 range
  std::int32_t spacing64 = 0;   // round(spacing × 64), saturating; NaN gives 0
  friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

struct LayoutKeyHash {
  std::size_t operator()(const LayoutKey& k) const;
};

LayoutKey layout_key(std::string_view text, bool monospace, std::uint8_t weight, double size, double spacing);
// The font weight a weight code selects: Figtree 0..3 → 400..700 (other
// codes 400); JetBrains Mono odd → 500, even → 400.
int font_weight(bool monospace, std::uint8_t weight_code);

// A shaped text with no width limit (explicit line breaks start new lines).
struct ShapedText {
  TextLayout layout;
  float size = 0;            // the font size it was shaped at
  float letter_spacing = 0;  // added after every glyph, same units
  // The widest line's pen extent, trailing white space and letter spacing
  // included.
  double width() const;
};

inline constexpr std::size_t kLayoutCacheLimit = 1024;

class TextContext {
 public:
  TextContext();
  FontSystem& fonts() { return *fonts_; }
  std::unordered_map<LayoutKey, std::shared_ptr<const ShapedText>, LayoutKeyHash>& cache() { return cache_; }
  // The faces loaded, in order: six of our own, then the system ones found.
  std::size_t face_count() const { return fonts_->face_count(); }

 private:
  std::unique_ptr<FontSystem> fonts_;
  std::unordered_map<LayoutKey, std::shared_ptr<const ShapedText>, LayoutKeyHash> cache_;
};

// This thread's text context, built on first use.
TextContext& context();

// Cached: a key already held is returned; a cache holding more than 1024
// layouts is emptied whole before a new one goes in. Sizes below 0.5 lay out
// at 0.5; the line height is 1.4 × size.
std::shared_ptr<const ShapedText> layout(std::string_view text, bool monospace, std::uint8_t weight, double size,
                                         double letter_spacing);
// Draws into the painter's top layer through its top clip; sizes and
// positions in device pixels, (x, y) the left end of the first baseline.
void draw(Painter& p, std::string_view text, bool monospace, std::uint8_t weight, double size_px,
          double letter_spacing_px, Colour colour, double x, double y);
// The widest line in the units of `size`; 0 for an empty text.
double measure_width(std::string_view text, bool monospace, std::uint8_t weight, double size, double letter_spacing);

}  // namespace palvoro::text
