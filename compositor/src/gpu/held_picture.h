#pragma once
// How the held picture of a join (the window as it looked just before the
// join, drawn alone) moves in a frame: the parameters the frame draw copies
// into its uniforms, from the join's state now and one frame earlier.

#include <cstdint>

#include "compositor/src/gpu/frame_params.h"
#include "compositor/src/scene/screen_fit.h"

namespace palvoro::compositor {

// A join at an output time: mode 0 under the incoming part, 1 mixed with
// it, 2 no join in progress.
struct JoinState {
  double start = 0;  // s
  palvoro::Vec2 offset;  // fractions of the output size
  double scale = 1;
  double opacity = 0;
  std::uint32_t mode = 2;
  bool in_progress() const { return mode != 2; }
  double held_time() const { return start - 0.0001; }
};

struct HeldParams {
  palvoro::Vec2 center, offset, offset_prev;  // output px
  double scale = 1, scale_prev = 1;
  double opacity = 0;
  std::uint32_t samples = 1;
  std::uint32_t mode = 2;  // 2: no held picture
};

// Where the screen was at the held time: the centre it scales about, and
// its final rectangle's centre and size (output px).
struct HeldPlacement {
  palvoro::Vec2 scaling_centre, final_centre, final_size;
};

// `now` the join at t, `before` the join one frame earlier; `shutter` the
// motion-blur shutter in frames (0 without motion blur); `sample_limit` the
// compositor's motion-blur sample limit.
HeldParams held_params(const JoinState& now, const JoinState& before, const HeldPlacement& placement, double out_w,
                       double out_h, double shutter, std::uint32_t sample_limit);

// The held fields of a frame's uniforms: `held_mode` 1 under the incoming
// part, 2 mixed with it; all 0 without a held picture.
void apply_held(Uniforms& u, const HeldParams& p);

}  // namespace palvoro::compositor
