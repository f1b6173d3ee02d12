#pragma once
// What one callout draws at one moment: the look's shape at its target, the
// line, leader or arrow between target and card, and the card itself, in
// drawing order, each with where its image goes, its opacity, scale and
// blend. The overlay renderer turns each item into a sprite.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compositor/src/cards/callout_card.h"
#include "compositor/src/cards/callout_motion.h"
#include "compositor/src/cards/callout_place.h"

namespace palvoro {

enum class ItemBlend : std::uint8_t { Normal = 0, Multiply = 1, Screen = 2 };

struct CalloutDrawItem {
  OverlayCard card;     // the image to draw
  CardPoint anchor;     // where the image's origin lands, frame px
  CardPoint pivot;      // the point the image scales about
  float scale = 1;
  float opacity = 1;
  ItemBlend blend = ItemBlend::Normal;
  bool is_card = false;  // the callout's text card (not a shape or line)
};

struct GlassBackdrop {
  CardRectF rect;
  float radius = 0;
};

struct CalloutDrawList {
  std::vector<CalloutDrawItem> items;
  CardRectF bounds;  // everything the callout covers
  std::optional<GlassBackdrop> glass;
};

namespace cards {

// `code` is the card's place around its target, 255 for a pinned card.
CalloutDrawList callout_draw_list(const CalloutCardSpec& spec, const std::optional<CardRectF>& card,
                                  std::uint8_t code, const CalloutMotionState& m);

// The arrow look's hand-drawn arrow from the card to the target.
CalloutDrawItem arrow_item(const CalloutCardSpec& spec, const CardRectF& card, const CardRectF& target,
                           std::uint8_t code, float progress, float shape_opacity, float line_opacity);

// The words card of a spec, laid out by the callout card layout: the card
// that `measure_card` sizes and the draw list draws.
WordsCard words_card(const CalloutCardSpec& spec, CalloutLook kind);

// The card's size, none when no card is drawn. Memoised per thread.
std::optional<std::pair<float, float>> measure_card(text::FontSystem& fonts, const CalloutCardSpec& spec);

// A key naming an overlay card's image: equal cards give equal keys.
std::uint64_t card_key(const OverlayCard& card);

}  // namespace cards
}  // namespace palvoro
