/*
 * Works out which picture leaves the screen at a join and which source moment it is taken from.
 * join_at finds the running transition and turns its elapsed share into offset, scale and opacity.
 * held_source_at starts from that answer, so both agree on when something goes out.
 */
#include "compositor/src/scene/joins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositor/src/cards/motion.h"
#include "project/src/motion/motion.h"

namespace palvoro::motion {

std::optional<OutgoingPicture> join_at(const Scene& scene, double t) {
  if (!std::isfinite(t)) return std::nullopt;
  std::vector<double> starts;
  starts.reserve(scene.sessions.size());
  for (const SessionSpan& s : scene.sessions) starts.push_back(s.start);
  // Feel off, no join effects and no transition of a part's own, or no
  // transition running at t: nothing goes out.
  const std::optional<JoinInProgress> j = join_transition_at(scene.style.motion, starts, scene.slices(), t);
  if (!j || !(j->ms > 0)) return std::nullopt;
  const double u = t * 1000, s = j->start_s * 1000;
  // The window is half open: a 500 ms transition starting at 2 s gives progress 0 at t = 2 and
  // nothing at t = 2.5.
  if (s > u || u >= s + j->ms) return std::nullopt;
  const JoinMotion m = joins::join_motion(static_cast<std::uint8_t>(j->move), joins_feel(scene.style.motion),
                                          (u - s) / j->ms);
  if (!(m.out_opacity > 0)) return std::nullopt;
  OutgoingPicture out;
  out.from = j->start_s;
  out.frame_time = j->start_s - 0.0001;
  out.dx = m.out_x;
  out.dy = m.out_y;
  out.scale = m.out_scale;
  out.opacity = m.out_opacity;
  out.layer = m.blend;
  return out;
}

std::optional<HeldSource> held_source_at(const Scene& scene, double t) {
  const std::optional<OutgoingPicture> j = join_at(scene, t);
  if (!j) return std::nullopt;
  HeldSource h;
  h.from = j->from;
  // A join at 0 has frame time −0.0001, so the clamp holds the frame at 0.
  h.output_time = std::max(j->frame_time, 0.0);
  h.slide = scene.slide_shown_at(h.output_time) != nullptr;
  h.source_time = scene.source_time_at(h.output_time);
  return h;
}

}  // namespace palvoro::motion
