#pragma once
// The camera step for a frame: the camera picture made over (noise, skin,
// light, tone, the colour look, glow, the dimmed room) into "camera look"
// when its settings ask for any of that, and again only when the settings,
// the look or the camera frame change. The composite then shows "camera
// look" in place of the plain camera frame.

#include <cstdint>
#include <optional>

#include "compositor/src/camera/camera_step.h"
#include "compositor/src/gpu/camera_face.h"
#include "compositor/src/gpu/look_cache.h"
#include "compositor/src/style/analysis.h"
#include "compositor/src/style/camera.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

// What a frame's camera-step settings are made from besides the style.
struct CameraStepSources {
  std::uint32_t width = 0, height = 0;  // the camera frame, pixels
  bool has_matte = false;               // a person matte exists for this frame
  bool separate_room = false;           // the analysis holds mattes at this time
  bool mirrored = false;                // the picture is shown mirrored
  std::optional<FaceAt> face;           // the face at the camera time
  std::optional<analysis::LightSample> light;  // the light reading there (smoothed)
};

// The camera step's settings for a frame from the camera style's adjust,
// touch-up and light records, the face and the light reading. Values that
// follow the analysis sit on coarse grids (1/4096, gains 1/1024, clean-up
// and shoulder 1/256, reach 1/64) so that its jitter keeps the step's
// result. The colour look's fields are left to `CameraLookPass`.
camera_fx::Fx camera_step_settings(const CameraStyle& style, const CameraStepSources& sources);

// Whether settings (with the look's fields filled in) change the picture at
// all; with every amount neutral the plain camera frame shows as it is.
bool camera_step_needed(const camera_fx::Fx& fx);

// What the camera picture of a frame is made from.
struct CameraLookInputs {
  gpu::TextureView camera;            // the camera frame, read as linear
  std::uint64_t camera_identity = 0;  // changes with every new camera frame
  gpu::TextureView matte;             // the person matte; empty: none
  std::uint64_t matte_identity = 0;
  std::optional<LutRef> look;         // the camera style's colour look
  float look_strength = 0;            // 0..1
};

class CameraLookPass {
 public:
  CameraLookPass() = default;
  static Result<CameraLookPass> create(const gpu::Device& device);

  // Records the step into `encoder` when its inputs changed since the last
  // run and returns the picture to show: "camera look", or the camera frame
  // itself when nothing is to be done (or it is smaller than 4 × 4).
  Result<gpu::TextureView> prepare(gpu::CommandEncoder& encoder, camera_fx::Fx fx, const CameraLookInputs& in,
                                   LookCache& looks);
  // How many times the passes were recorded.
  std::uint64_t runs() const { return runs_; }

 private:
  gpu::Device device_;
  camera_fx::CameraStep step_;
  gpu::GpuTexture look_;
  std::optional<std::uint64_t> fingerprint_;
  std::uint64_t runs_ = 0;
};

}  // namespace palvoro::compositor
