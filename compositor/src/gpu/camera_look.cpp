#include "compositor/src/gpu/camera_look.h"

#include <cstring>
#include <vector>

#include "base/src/hash.h"

namespace palvoro::compositor {

bool camera_step_needed(const camera_fx::Fx& fx) {
  auto any = [](const std::array<float, 4>& v, int n) {
    for (int i = 0; i < n; ++i) {
      if (v[std::size_t(i)] != 0) return true;
    }
    return false;
  };
  auto gains_moved = [](const std::array<float, 4>& g) { return g[0] != 1 || g[1] != 1 || g[2] != 1; };
  return fx.fx[0] > 0 || any(fx.touch, 4) || gains_moved(fx.gain_p) || gains_moved(fx.gain_r) || fx.key[3] > 0 ||
         any(fx.tone, 4) || fx.fx[1] > 0 || fx.fx[2] > 0 || fx.fx[3] > 0 || fx.lut_min[3] > 0;
}

Result<CameraLookPass> CameraLookPass::create(const gpu::Device& device) {
  CameraLookPass p;
  p.device_ = device;
  PV_TRY_ASSIGN(p.step_, camera_fx::CameraStep::create(device));
  return p;
}

Result<gpu::TextureView> CameraLookPass::prepare(gpu::CommandEncoder& encoder, camera_fx::Fx fx,
                                                 const CameraLookInputs& in, LookCache& looks) {
  if (!in.camera) return fail("the camera step without a camera frame");
  std::shared_ptr<const Lut> table = looks.update(in.look);
  LookFields grade = look_fields(table.get(), in.look_strength);
  fx.lut_min = grade.lut_min;
  fx.lut_max = grade.lut_max;
  const std::uint32_t w = in.camera.width(), h = in.camera.height();
  if (w < 4 || h < 4 || !camera_step_needed(fx)) return in.camera;

  if (look_.width != w || look_.height != h) {
    PV_TRY_ASSIGN(look_, gpu::create_target_texture(device_, "camera look", w, h, gpu::TextureFormat::Rgba8UnormSrgb));
    fingerprint_.reset();
  }
  // Run again only for another camera frame, matte, table or settings.
  fx.has_matte = in.matte ? fx.has_matte : 0;
  std::vector<std::uint8_t> bytes(sizeof fx + 4 * sizeof(std::uint64_t));
  std::memcpy(bytes.data(), &fx, sizeof fx);
  const std::uint64_t ids[4] = {in.camera_identity, in.matte ? in.matte_identity + 1 : 0,
                                std::uint64_t(reinterpret_cast<std::uintptr_t>(in.camera.impl().get())),
                                std::uint64_t(reinterpret_cast<std::uintptr_t>(table.get()))};
  std::memcpy(bytes.data() + sizeof fx, ids, sizeof ids);
  const std::uint64_t print = hash::fnv1a64(bytes);
  if (fingerprint_ == print) return look_.view;

  camera_fx::CameraStepInputs step_in;
  step_in.picture = in.camera;
  step_in.matte = in.matte;
  if (table) step_in.grade = looks.texture().view;
  PV_TRY(step_.record(encoder, fx, step_in, look_.view));
  fingerprint_ = print;
  ++runs_;
  return look_.view;
}

}  // namespace palvoro::compositor
