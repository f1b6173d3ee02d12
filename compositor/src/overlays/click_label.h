#pragma once
// The click label: with the "label" click style every click shows, for one
// second, a small chip above the pointer naming the kind of click and the
// clicked element. One output-space sprite, its chip drawn and kept by the
// GPU folder's card cache.

#include <cstdint>
#include <optional>
#include <string>

#include "compositor/src/cards/label_chip.h"
#include "compositor/src/overlays/callout_sprites.h"

namespace palvoro::overlays {

struct ClickLabelView {
  std::string kind;     // "CLICK", "DOUBLE-CLICK" or "RIGHT-CLICK"
  std::string element;  // the clicked element's name, shortened; may be empty
  float scale = 1;      // s: the chip's exact size factor
  float drawn = 1;      // q: the quarter-octave scale the chip is drawn at
  CardPoint click;      // the click point, output px
  double age = 0;       // seconds since the press
  cards::ChipColours colours;
};

namespace click_label {

// The label showing at t, none when no click label shows.
std::optional<ClickLabelView> at(const Scene& scene, double t, const CalloutFrameInput& in);

// The chip texture's cache key.
std::uint64_t key(const ClickLabelView& v);

// The sprite of a cached chip image of w × h px with its left and top
// margins and body size in `info`.
SpriteUniforms sprite(const ClickLabelView& v, float w, float h, const float info[4], const CalloutFrameInput& in);

}  // namespace click_label
}  // namespace palvoro::overlays
