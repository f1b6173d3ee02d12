/*
 * Maps a camera time to a source, to a time in that source's file and to the matte found there,
 * then keeps the compositor's matte in step. `camera_matte_at` builds a key along with the matte,
 * and `MatteUploads::show` compares keys to avoid repeated uploads.
 */
#include "compositor/src/gpu/camera_matte.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/gpu/compositor.h"

namespace palvoro::compositor {

std::optional<std::size_t> camera_source_at(std::span<const CameraSource> sources, double c) {
  if (sources.empty()) return std::nullopt;
  // The same choice as the camera feed makes, so that the matte belongs to
  // the picture on show.
  for (std::size_t i = sources.size(); i-- > 0;) {
    // Searched from the end, with slack for rounding: sources from 0, 10 and 20 at c = 12 give
    // index 1.
    if (sources[i].from <= c + 1e-9) return i;
  }
  return 0;
}

// A source starting at 10 with speed 2 gives 6 at c = 13.
double camera_file_time(const CameraSource& source, double c) {
  const double t = (c - source.start) * source.speed;
  return std::isfinite(t) ? std::max(t, 0.0) : 0.0;
}

std::int64_t whole_microseconds(double seconds) {
  const double us = std::trunc(seconds * 1e6);
  if (std::isnan(us)) return 0;
  constexpr double kTop = 9223372036854775807.0;  // rounds to 2^63
  // Bounds are checked before the cast, because converting an out-of-range double to an integer is
  // undefined.
  if (us >= kTop) return std::numeric_limits<std::int64_t>::max();
  if (us <= -kTop) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

std::optional<CameraMatte> camera_matte_at(const Scene& scene, double c) {
  if (!scene.camera) return std::nullopt;
  const std::span<const CameraSource> sources = scene.camera->sources;
  const std::optional<std::size_t> i = camera_source_at(sources, c);
  if (!i || !sources[*i].analysis) return std::nullopt;
  // Read before the matte, so if the generation moves on in between, the key carries the older one
  // and the next lookup differs.
  const std::uint64_t generation = sources[*i].analysis->generation();
  std::shared_ptr<const webcam::Matte> m = sources[*i].analysis->matte_at(camera_file_time(sources[*i], c));
  if (!m || m->width == 0 || m->height == 0) return std::nullopt;
  return CameraMatte{CameraMatteKey{*i, whole_microseconds(m->time), generation}, std::move(m)};
}

Result<bool> MatteUploads::show(Compositor& compositor, const std::optional<CameraMatte>& matte) {
  if (!matte) {
    // The compositor is asked too, as it may hold a matte after `forget` emptied the key.
    if (!key_ && !compositor.camera_layer().has_matte()) return false;
    compositor.camera_layer().clear_matte();
    key_.reset();
    return true;
  }
  if (key_ == matte->key && compositor.camera_layer().has_matte()) return false;
  // Forget the key first: a failed upload leaves the compositor's matte in
  // doubt, and the next frame tries again.
  key_.reset();
  PV_TRY(compositor.camera_layer().upload_matte(matte->matte->pixels, matte->matte->width, matte->matte->height));
  key_ = matte->key;
  return true;
}

}  // namespace palvoro::compositor
