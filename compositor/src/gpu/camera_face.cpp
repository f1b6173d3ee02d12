/*
 * Finds the face and the light reading for a camera time from the analysis records, and writes the
 * face into the camera step's settings. The analysis overload of `face_at` picks a block and
 * passes its records to the span overload, which chooses or mixes them. `set_face_fields` then
 * rounds the result to a grid.
 */
#include "compositor/src/gpu/camera_face.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositor/src/looks/look_still.h"

namespace palvoro::compositor {

namespace {

constexpr double kNear = 0.25;    // s: how far a record may lie from the time asked
constexpr double kBetween = 0.4;  // s: the widest pair that is interpolated

// The time stored is the one asked for, not the record's own.
FaceAt from_face(const analysis::Face& f, double t) {
  FaceAt out;
  out.box.center = f.center;
  out.box.size = f.size;
  out.points = face_light::points_from_box(out.box);
  out.points.time = t;
  return out;
}

// Rounds to the nearest 1/4096: 0.3 becomes 1229/4096, so detector jitter smaller than a step
// mostly vanishes.
float on_grid(double v) { return static_cast<float>(std::round(v * 4096.0) / 4096.0); }

}  // namespace

// The binary search needs the records in ascending time.
std::optional<FaceAt> face_at(std::span<const analysis::Face> faces, double t) {
  if (faces.empty() || !std::isfinite(t)) return std::nullopt;
  // The first record after t; the one before it is the last at or before t.
  auto next = std::upper_bound(faces.begin(), faces.end(), t,
                               [](double time, const analysis::Face& f) { return time < f.time; });
  const analysis::Face* before = next == faces.begin() ? nullptr : &*(next - 1);
  const analysis::Face* after = next == faces.end() ? nullptr : &*next;
  const bool near_before = before && t - before->time <= kNear;
  const bool near_after = after && after->time - t <= kNear;
  if (near_before && near_after) {
    const double apart = after->time - before->time;
    // Records at 1.0 and 1.3 asked at 1.1 mix with k = 1/3. Records at 1.0 and 1.44 asked at 1.2
    // are both near but 0.44 s apart, so the earlier, closer one is taken.
    if (apart <= kBetween) {
      const double k = std::clamp((t - before->time) / std::max(apart, 1e-9), 0.0, 1.0);
      analysis::Face mixed = *before;
      for (int i = 0; i < 2; ++i) {
        mixed.center[i] = before->center[i] + (after->center[i] - before->center[i]) * k;
        mixed.size[i] = before->size[i] + (after->size[i] - before->size[i]) * k;
      }
      return from_face(mixed, t);
    }
    return from_face(t - before->time <= after->time - t ? *before : *after, t);
  }
  if (near_before) return from_face(*before, t);
  if (near_after) return from_face(*after, t);
  return std::nullopt;
}

std::optional<FaceAt> face_at(const webcam::CameraAnalysis& analysis, double t) {
  // Only the block choice uses the clamped time; the records are still compared with t itself.
  auto block = analysis.block_at(std::max(t, 0.0));
  if (!block) return std::nullopt;
  return face_at(block->faces, t);
}

std::optional<analysis::LightSample> light_at(const webcam::CameraAnalysis& analysis, double t) {
  if (!std::isfinite(t)) return std::nullopt;
  constexpr double kWindow = 2.4;
  // An analysis with no blocks counts as one, which keeps the unsigned subtraction from wrapping.
  const std::uint32_t last = std::max(analysis.block_count(), 1u) - 1;
  auto block_of = [&](double x) {
    const double b = std::floor(std::max(x, 0.0) / webcam::kBlockSeconds);
    // Compared as doubles before the cast, so a huge time ends at the last block instead of
    // overflowing the integer.
    return b >= double(last) ? last : std::uint32_t(b);
  };
  const std::vector<analysis::LightSample> near =
      analysis.light_near(block_of(t - kWindow), block_of(t + kWindow), t, kWindow);
  return camera_fx::smoothed_light(near, t);
}

// Clears the old values first, so no earlier face lingers. The eye size travels in the fourth
// entry of the person gains; the other three are left alone.
void set_face_fields(camera_fx::Fx& fx, const std::optional<FaceAt>& face) {
  fx.face = {};
  fx.eyes = {};
  fx.mouth = {};
  fx.gain_p[3] = 0;
  if (!face) return;
  fx.face = {on_grid(face->box.center[0]), on_grid(face->box.center[1]), on_grid(face->box.size[0]),
             on_grid(face->box.size[1])};
  const auto& p = face->points;
  fx.eyes = {on_grid(p.left_eye[0]), on_grid(p.left_eye[1]), on_grid(p.right_eye[0]), on_grid(p.right_eye[1])};
  fx.mouth = {on_grid(p.mouth[0]), on_grid(p.mouth[1]), on_grid(p.mouth_size[0]), on_grid(p.mouth_size[1])};
  fx.gain_p[3] = on_grid(p.eye_size);
}

}  // namespace palvoro::compositor
