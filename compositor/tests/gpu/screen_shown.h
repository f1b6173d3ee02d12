#pragma once

#include <cstdint>

#include "compositor/src/gpu/frame_build.h"

namespace palvoro::compositor {

// The blocks of a frame showing only a w × h recorded screen over an output
// of ow × oh, magnified `zoom` times about a point off its centre (whole in
// view at 1), with the windowed filter (`downscale` 1) or the trilinear taps
// (0).
inline FrameBlocks screen_shown_at(std::uint32_t w, std::uint32_t h, float ow, float oh, float zoom,
                                   std::uint32_t downscale) {
  FrameBlocks f;
  f.u.output_size = {ow, oh};
  f.u.screen_now = {ow / 2 - (zoom - 1) * ow / 5, oh / 2 - (zoom - 1) * oh / 7, ow / 2 * zoom, oh / 2 * zoom};
  f.u.screen_prev = f.u.screen_now;
  f.u.crop = {0, 0, 1, 1};
  f.u.screen_texels = {float(w), float(h)};
  f.u.screen_levels = 6;
  f.u.screen_opacity = 1;
  f.u.downscale = downscale;
  f.u.bg_size = {ow, oh};
  f.u.bg_levels = 1;
  return f;
}

}  // namespace palvoro::compositor
