/*
 * Turns a join's state now and one frame earlier into output-pixel motion, then writes it as
 * floats into the frame's uniforms. With no join in progress the defaults pass through with mode
 * 2, which the second step turns into zeros.
 */
#include "compositor/src/gpu/held_picture.h"

#include <algorithm>
#include <cmath>

namespace palvoro::compositor {

HeldParams held_params(const JoinState& now, const JoinState& before, const HeldPlacement& placement, double out_w,
                       double out_h, double shutter, std::uint32_t sample_limit) {
  HeldParams p;
  if (!now.in_progress()) return p;
  // The previous frame belongs to the same join only when it had begun then.
  const bool same = before.in_progress() && before.start == now.start;
  p.center = placement.scaling_centre;
  p.offset = {now.offset.x * out_w, now.offset.y * out_h};
  p.scale = now.scale;
  p.offset_prev = p.offset;
  p.scale_prev = p.scale;
  // A join that has only just begun keeps the previous values equal to the current ones, so it
  // shows no motion. Otherwise they lie the shutter's fraction of the way back: offsets 100 now
  // and 80 before with shutter 0.5 give 90.
  if (same) {
    const palvoro::Vec2 far{before.offset.x * out_w, before.offset.y * out_h};
    p.offset_prev = {p.offset.x + (far.x - p.offset.x) * shutter, p.offset.y + (far.y - p.offset.y) * shutter};
    p.scale_prev = p.scale + (before.scale - p.scale) * shutter;
  }
  p.opacity = std::clamp(now.opacity, 0.0, 1.0);
  p.mode = now.mode;
  // No point of the final rectangle lies farther from the scaling centre than this, so reach times
  // the scale change bounds the movement scaling causes: 500 px and a change of 0.002 give 1 px,
  // enough for the full sample count.
  const double reach = std::hypot(placement.final_centre.x - placement.scaling_centre.x,
                                  placement.final_centre.y - placement.scaling_centre.y) +
                       std::hypot(placement.final_size.x, placement.final_size.y) / 2;
  const double motion = reach * std::abs(p.scale - p.scale_prev) +
                        std::hypot(p.offset.x - p.offset_prev.x, p.offset.y - p.offset_prev.y);
  p.samples = motion > 0.5 ? sample_limit : 1;
  return p;
}

void apply_held(Uniforms& u, const HeldParams& p) {
  if (p.mode != 0 && p.mode != 1) {
    // No held picture: every held field 0.
    u.held_center = u.held_offset = u.held_offset_prev = {0, 0};
    u.held_scale = u.held_scale_prev = u.held_opacity = 0;
    u.held_samples = u.held_mode = 0;
    return;
  }
  u.held_center = {float(p.center.x), float(p.center.y)};
  u.held_offset = {float(p.offset.x), float(p.offset.y)};
  u.held_offset_prev = {float(p.offset_prev.x), float(p.offset_prev.y)};
  u.held_scale = float(p.scale);
  u.held_scale_prev = float(p.scale_prev);
  u.held_opacity = float(p.opacity);
  u.held_samples = p.samples;
  u.held_mode = p.mode + 1;  // 1 under the incoming part, 2 mixed with it
}

}  // namespace palvoro::compositor
