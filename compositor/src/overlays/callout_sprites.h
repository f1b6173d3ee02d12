#pragma once
// The callouts of one output frame, ready for the overlay renderer: for each
// visible callout its card spec, its card's place on the frame and its draw
// list, turned into sprites (an image key, the image request, where it goes,
// its opacity and blend) and the frosted backdrops under glass cards turned
// into extra blur masks. The GPU folder rasterises the images that are not
// cached yet (gpu/overlay_prep.h).

#include <cstdint>
#include <optional>
#include <vector>

#include "compositor/src/cards/draw_list.h"
#include "compositor/src/scene/frame_rects.h"
#include "compositor/src/overlays/masks.h"
#include "compositor/src/overlays/sprites.h"
#include "compositor/src/overlays/visible_callouts.h"
#include "compositor/src/scene/scene.h"
#include "project/src/callout_styles.h"

namespace palvoro::overlays {

// Where the frame is: the output size and the screen as it is shown.
struct CalloutFrameInput {
  float out_w = 1920, out_h = 1080;
  ShownScreen shown;
  bool placeholders = false;  // the editor shows "Type here" for empty words
  float visibility = 1;       // how visible the screen's placement is, 0..1
  double zoom = 1;            // the shown screen's width over its unzoomed width
};

// The output pixel of a point of the visible content (0..1 of the view's
// crop) in this frame: inside the shown screen less the style's inset band,
// turned by the device's quarter turns and its rotation about the pivot, as
// the main pass draws the screen.
Vec2 shown_point(const Scene& scene, const CalloutFrameInput& in, Vec2 p);

struct CalloutSprite {
  std::uint64_t key = 0;
  OverlayCard card;
  CardPlacementPx place;
  SpriteBlend blend = SpriteBlend::Normal;
  std::uint64_t callout_id = 0;
};

struct CalloutFrame {
  std::vector<CalloutSprite> sprites;   // in drawing order
  std::vector<MaskFrameItem> extra_masks;  // frosted backdrops under glass cards
};

// One callout's card as the frame draws it.
struct PlacedCard {
  CalloutCardSpec spec;
  std::optional<CardRectF> rect;  // none when the card is not placed
  std::uint8_t code = 255;        // its place around the target; 255 pinned or none
};

struct CardRectEntry {
  std::uint64_t id = 0;
  double cx = 0, cy = 0, w = 0, h = 0;
};

namespace callouts {

// Whether callout cards are drawn dark: by the shared theme's palette when
// one is chosen, else by the card theme.
bool dark_cards(const CardStyle& cards);
// The font weight of a callout weight: 400, 500, 600 or 800.
std::uint16_t card_weight(CalloutWeight weight);

// The look a callout shows, as the editor shows and saves it (no name).
CalloutStyle resolve_style(const CardStyle& cards, const Callout& callout);

// The unit of the output: its short side over 1080.
float output_unit(const CalloutFrameInput& in);
// The size unit of callout cards and their editor handles: the output unit
// times the card settings' size (0.5..2).
float card_scale(const Scene& scene, const CalloutFrameInput& in);

// The card description of one placed callout at t; none when it shows nothing.
std::optional<CalloutCardSpec> card_spec(const Scene& scene, double t, const PlacedCallout& pc,
                                         const CalloutFrameInput& in);
// The card description with its card measured and placed.
std::optional<PlacedCard> card_at(const Scene& scene, double t, const PlacedCallout& pc, text::FontSystem& fonts,
                                  const CalloutFrameInput& in);

// The placed cards of the visible callouts (id, centre, size) at their
// places or, `lifted`, where they are drawn at t: a card that rises in is
// still above its place by its lift. The stage finds, drags and types on the
// card under the pointer where it is drawn.
std::vector<CardRectEntry> card_rects_at(const Scene& scene, double t, text::FontSystem& fonts,
                                         const CalloutFrameInput& in, bool lifted = false);

}  // namespace callouts

// Everything the callouts draw at t (CPU only; no GPU work).
CalloutFrame callout_frame(const Scene& scene, double t, text::FontSystem& fonts, const CalloutFrameInput& in);

}  // namespace palvoro::overlays
