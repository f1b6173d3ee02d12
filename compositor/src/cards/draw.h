#pragma once
// The door into the slide rasteriser: a slide as a still background with
// separately animated pieces (for the compositor), the big number drawn
// alone while it counts up, thumbnails, the geometry of a slide card for
// the editor, and whether a slide's texts fit.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/cards/geometry.h"
#include "compositor/src/cards/slide_layout.h"

namespace palvoro {

// Premultiplied, sRGB-encoded RGBA8 pixels.
struct CardBitmap {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 1, height = 1;
};

// An image cut to the bounding box of some shapes, and where it sits.
struct CardPatch {
  CardBitmap image;
  float left = 0, top = 0, width = 0, height = 0;
};

// One separately animated part of a slide.
struct CardPiece {
  CardBitmap image;
  // 0 free element, 1 logo run, 2 accent bar, 3 headline or body text (or a
  // line or word of the headline), 4 big number, 5 pictures, 6 point row.
  std::uint8_t code = 0;
  std::uint8_t motion = 0;  // code 1: the logo role; code 0: the element's motion
  std::uint8_t when = 0;    // code 0: the element's `comes in` rule
  std::uint16_t index = 0, count = 0;
  std::uint64_t key = 0;    // code 0: element id; code 6: group index
  double start = 0;         // seconds after the slide starts; infinity: waits for a press
  float left = 0, top = 0, width = 0, height = 0;
  float anchor = 0;         // 0.5 for a centred bar
};

struct SlideLayers {
  CardBitmap background;
  std::vector<CardPiece> pieces;
};

struct PartRegion {
  ShapeBounds current, home;
  SlidePart part = SlidePart::Logo;
};

struct EditableText {
  std::int64_t part = 0;
  std::uint64_t row = 0;
  ShapeBounds bounds;
  // How the words are drawn (card pixels, sRGB 0xRRGGBB), so that they can
  // be typed as the slide shows them.
  float size = 16;
  float line_height = 1.2f;
  std::uint16_t weight = 400;
  bool centred = false;
  std::optional<float> wrap_width;
  // The words' advances laid end to end, without letter spacing: set beside
  // another font's measure of the same words, it says how wide a line that
  // font may run to break where the slide breaks.
  float natural_width = 0;
  std::uint32_t ink = 0xFFFFFF;
  std::uint32_t background = 0;  // the slide's background behind the words
};

struct SlideCardGeometry {
  std::vector<PartRegion> parts;
  std::vector<EditableText> texts;
  float unit = 0;
};

namespace cards {

// Draws shapes into a patch around `bounds` (with a margin), reaching at most
// 5 % beyond the card; none when nothing is covered.
using PatchPainter = std::function<void(CardCanvas&, float dx, float dy)>;
std::optional<CardPatch> render_patch(const ShapeBounds& bounds, float W, float H, const PatchPainter& paint);

SlideLayers render_slide_layers(CardContext& ctx, const SlideItem& slide, std::uint32_t W, std::uint32_t H,
                                std::uint8_t default_theme, const SharedPicture& picture, bool placeholders,
                                bool transparent, const std::optional<Logo>& logo = std::nullopt);
CardBitmap render_slide_thumbnail(CardContext& ctx, const SlideItem& slide, std::uint32_t W, std::uint32_t H,
                                  std::uint8_t default_theme, const SharedPicture& picture, std::uint64_t groups_limit,
                                  bool placeholders, const std::optional<Logo>& logo = std::nullopt);
std::optional<CardPatch> render_slide_number(CardContext& ctx, const SlideItem& slide, const std::string& number_text,
                                             std::uint32_t W, std::uint32_t H, std::uint8_t default_theme,
                                             bool placeholders, const std::optional<Logo>& logo = std::nullopt);
// The text with its first number counted up to `progress` (0..1) of itself.
std::optional<std::string> count_up_text(std::string_view text, double progress);
SlideCardGeometry slide_card_geometry(CardContext& ctx, const SlideItem& slide, std::uint32_t W, std::uint32_t H,
                                      std::uint8_t default_theme, const SharedPicture& picture,
                                      const std::optional<Logo>& logo = std::nullopt);
bool slide_fits(CardContext& ctx, const SlideItem& slide, std::uint32_t W, std::uint32_t H, std::uint8_t default_theme,
                const SharedPicture& picture, const std::optional<Logo>& logo = std::nullopt);

}  // namespace cards
}  // namespace palvoro
