#pragma once
// Callout cards: the layout of one card for its look (texts, badge, step
// dots, accent bar, box, corners and shadow) and its drawing into a small
// RGBA image that the overlay renderer places over the video; plus the one
// entry that draws any overlay card (a card, a line or a mark).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "compositor/src/cards/callout_colors.h"
#include "compositor/src/cards/callout_line.h"
#include "compositor/src/cards/callout_marks.h"
#include "compositor/src/cards/card_image.h"
#include "compositor/src/cards/card_text.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {

struct CardDesign {
  std::uint16_t weight = 600;
  float padding = 1;  // padding factor
  float corners = 1;  // roundness 0..1
  float shadow = 1;   // shadow strength
  bool operator==(const CardDesign&) const = default;
};

struct CardStep {
  std::uint32_t number = 1;
  std::uint32_t count = 1;
  bool operator==(const CardStep&) const = default;
};

enum class NubSide : std::uint8_t { Top, Bottom, Left, Right };

struct CardNub {
  NubSide side = NubSide::Bottom;
  float position = 0.5f;  // 0..1 along that edge
  bool operator==(const CardNub&) const = default;
};

// One callout card with words.
struct WordsCard {
  CalloutLook look = CalloutLook::Label;
  std::string text;
  std::string detail;
  std::optional<CardStep> step;
  float typed = 1;  // fraction of the glyphs shown; 1 or more shows all
  float em = 24;    // the text size s, px
  float max_w = 400;
  CardPalette palette;
  CardDesign design;
  std::optional<CardNub> nub;
  std::optional<CardPoint> tail;  // relative to the box's top-left
  std::uint8_t corner = 0;        // the corner a tag hangs from
  float tilt = 0;                 // degrees
};

// A card's laid-out texts with their positions (relative to the box's
// top-left) and colours.
struct PlacedText {
  CardText text;
  std::vector<SpanBox> boxes;  // emphasised runs and key chips
  float base = 0;              // the block's base size
  float x = 0, y = 0;
  std::uint32_t rgb = 0;
};

struct CalloutLayout {
  std::optional<PlacedText> title, detail, label;
  // Number badge.
  std::optional<BodyFill> badge_kind;
  std::uint32_t badge_rgb = 0;
  CardPoint badge_centre;
  float badge_diameter = 0;
  std::uint32_t badge_number = 0;
  std::uint32_t number_rgb = 0;
  float radii[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-right, bottom-left
  // Step dots.
  bool dots = false;
  float dots_x = 0, dots_y = 0;
  std::uint32_t dot_count = 0, dot_current = 0;
  // Accent bar.
  bool bar = false;
  CardRect bar_rect;
  float width = 0, height = 0;  // the box
  float drop = 0, blur = 0, shadow_opacity = 0;  // drop and blur in units of s
  bool boxless = false;
};

namespace raster {

CalloutLayout layout_callout(text::FontSystem& fonts, const WordsCard& card);
std::pair<float, float> callout_size(text::FontSystem& fonts, const WordsCard& card);

CardImage draw_callout(text::FontSystem& fonts, const WordsCard& card);

}  // namespace raster

namespace art {
// The flat card turned by `tilt` degrees about its centre.
CardImage draw_tilted_callout(text::FontSystem& fonts, const WordsCard& card, float tilt);
}  // namespace art

namespace cards {
// The tail of a bubble card from the box edge facing `tip` to the tip: the
// first base point, ten points out and ten back (21 points).
std::vector<CardPoint> bubble_tail_points(const CardRect& box, CardPoint tip, float u, float s);
}  // namespace cards

// Any card the overlay renderer draws.
using OverlayCard = std::variant<WordsCard, cards::LineArt, MarkCard>;

namespace raster {
CardImage render_card(text::FontSystem& fonts, const OverlayCard& card);
}  // namespace raster

}  // namespace palvoro
