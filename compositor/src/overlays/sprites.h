#pragma once
// Output-space sprites as the overlays describe them: the sprite program's
// uniform record, how a sprite meets the frame under it, and one sprite of
// a frame by the content key of its image. Pure records: the GPU folder
// keeps the images and draws the sprites.

#include <cstdint>

namespace palvoro::overlays {

// GPU layout of one sprite's uniforms (32 bytes).
struct SpriteUniforms {
  float rect[4];  // x, y, width, height in output px
  float output_size[2];
  float opacity;  // multiplies the premultiplied texel
  float pad;
};
static_assert(sizeof(SpriteUniforms) == 32);

// How a sprite meets the frame under it (premultiplied colours).
enum class SpriteBlend : std::uint8_t { Normal = 0, Multiply = 1, Screen = 2 };

// One output-space sprite of the frame; its image is kept under `key`.
struct SpriteItem {
  SpriteUniforms uniforms{};
  std::uint64_t key = 0;
  SpriteBlend blend = SpriteBlend::Normal;
};

// Where a card's art is placed: position P and origin O (output px), scale
// k, and how visible it is.
struct CardPlacementPx {
  float px = 0, py = 0;  // P
  float ox = 0, oy = 0;  // O
  float scale = 1;
  float opacity = 1;     // the placement's visibility × the card's opacity factor
};

// The sprite of a cached image of w × h px whose origin is (dx, dy): the
// origin lands on P when the scale is 1, and the image scales about O.
SpriteUniforms card_sprite(const CardPlacementPx& p, float dx, float dy, float w, float h, float out_w, float out_h);

}  // namespace palvoro::overlays
