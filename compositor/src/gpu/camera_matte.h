#pragma once
// Which camera source shows at a camera time, and the person matte that goes
// with its picture: found in that source's analysis and handed to the
// compositor only when it is another matte than the one it holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/src/error.h"
#include "compositor/src/camera/cache_files.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::compositor {

class Compositor;

// The source whose picture shows at camera time c (seconds on the camera
// track): the last one whose switch time (its start when it has none) is at
// or before c, the first one when none is; none without sources.
std::optional<std::size_t> camera_source_at(std::span<const CameraSource> sources, double c);

// The time inside that source's own video: (c − start) × speed, never
// before 0.
double camera_file_time(const CameraSource& source, double c);

// Seconds as whole microseconds, rounded toward zero and held within the
// 64-bit range (not a number: 0).
std::int64_t whole_microseconds(double seconds);

// Which matte a camera picture was cut out with: the source, the matte's
// own time in whole microseconds and the analysis's generation (mattes made
// again by another network have the same times).
struct CameraMatteKey {
  std::size_t source = 0;
  std::int64_t time_us = 0;
  std::uint64_t generation = 0;
  bool operator==(const CameraMatteKey&) const = default;
};

struct CameraMatte {
  CameraMatteKey key;
  std::shared_ptr<const webcam::Matte> matte;
};

// The matte for camera time c of the scene: none without camera sources,
// when the source has no analysis, or when its analysis has no matte there
// yet. Reads the matte from disk unless it is the one read last.
std::optional<CameraMatte> camera_matte_at(const Scene& scene, double c);

// Hands mattes to the compositor as the camera time moves: the same matte
// twice is uploaded once. Losing the matte (a source without one) clears
// the compositor's, so that no picture is cut out with another's matte.
class MatteUploads {
 public:
  // True when the compositor's matte changed (uploaded or cleared).
  Result<bool> show(Compositor& compositor, const std::optional<CameraMatte>& matte);
  // Forgets which matte the compositor holds (a new camera decoder, or a
  // compositor that may have been given another one).
  void forget() { key_.reset(); }
  const std::optional<CameraMatteKey>& key() const { return key_; }

 private:
  std::optional<CameraMatteKey> key_;
};

}  // namespace palvoro::compositor
