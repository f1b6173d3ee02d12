#include "compositor/src/overlays/sprites.h"

#include <algorithm>

namespace palvoro::overlays {

SpriteUniforms card_sprite(const CardPlacementPx& p, float dx, float dy, float w, float h, float out_w, float out_h) {
  SpriteUniforms u{};
  u.rect[0] = p.ox + p.scale * (p.px - dx - p.ox);
  u.rect[1] = p.oy + p.scale * (p.py - dy - p.oy);
  u.rect[2] = p.scale * w;
  u.rect[3] = p.scale * h;
  u.output_size[0] = out_w;
  u.output_size[1] = out_h;
  u.opacity = std::clamp(p.opacity, 0.0f, 1.0f);
  if (!(u.opacity == u.opacity)) u.opacity = 0;
  return u;
}

}  // namespace palvoro::overlays
