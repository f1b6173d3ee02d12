#include "compositor/src/playback/frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace palvoro::player {

namespace {
double usable(double fps) { return std::isfinite(fps) && fps >= 1 ? fps : 1; }
}  // namespace

FramePacer::FramePacer(double fps) : fps_(usable(fps)) {}

std::int64_t FramePacer::frame_at(double t) const {
  // A hair of tolerance so that a playhead exactly on a frame's time, give
  // or take rounding, counts as that frame.
  const double k = std::floor(t * fps_ + 1e-6);
  if (!(k > -9.0e18)) return std::numeric_limits<std::int64_t>::min() / 2;
  if (k > 9.0e18) return std::numeric_limits<std::int64_t>::max() / 2;
  return static_cast<std::int64_t>(k);
}

void FramePacer::restart(double t, double fps) {
  fps_ = usable(fps);
  next_ = frame_at(t);
}

std::optional<std::int64_t> FramePacer::frame_to_draw(double now) {
  const std::int64_t due = frame_at(now);
  if (due < next_) return std::nullopt;
  counts_.skipped += static_cast<std::uint64_t>(due - next_);
  ++counts_.shown;
  next_ = due + 1;
  return due;
}

}  // namespace palvoro::player
