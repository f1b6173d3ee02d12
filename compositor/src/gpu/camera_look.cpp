/*
 * Turns the camera style and the analysis results into the camera step's settings, then runs that
 * step only when it would change the picture. `camera_step_settings` fills everything except the
 * colour look, which `CameraLookPass::prepare` adds before asking `camera_step_needed`. The pass
 * keeps its output texture and a hash of the inputs behind it, and returns that texture untouched
 * while the hash stays the same.
 */
#include "compositor/src/gpu/camera_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/src/hash.h"
#include "compositor/src/looks/look_still.h"

namespace palvoro::compositor {

namespace {

float grid(double v, double steps) { return static_cast<float>(std::round(v * steps) / steps); }

// Smoothstep: flat at both ends, 0.25 gives 0.15625 and 0.5 gives 0.5.
float smooth01(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

}  // namespace

camera_fx::Fx camera_step_settings(const CameraStyle& style, const CameraStepSources& src) {
  camera_fx::Fx fx;
  // A size of 0 counts as 1, so the divisions below stay finite.
  const float w = float(std::max(src.width, 1u)), h = float(std::max(src.height, 1u));
  fx.texel = {1 / w, 1 / h};
  fx.aspect = w / h;
  fx.has_matte = src.has_matte ? 1.0f : 0.0f;
  set_face_fields(fx, src.face);

  // The face's own skin, when a face was found and the light reading saw it.
  const bool skin_known = src.face && src.light && src.light->skin_share > 0.05f;
  if (skin_known) {
    fx.skin = {grid(src.light->skin_ycc[0], 4096), grid(src.light->skin_ycc[1], 4096),
               grid(src.light->skin_ycc[2], 4096), grid(std::max(src.light->skin_spread, 0.004f), 4096)};
  }

  const CameraAdjust& a = style.adjust;
  camera_fx::LightCorrection corr;
  const bool corrected = style.light.fix && src.light;
  if (corrected) corr = camera_fx::light_correction(*src.light, src.separate_room);
  // Exposure is in stops: +1 doubles the channels, and the clamp keeps the factor between 1/8 and
  // 8.
  const float e = std::exp2(std::clamp(a.exposure, -3.0f, 3.0f));
  const float t = std::clamp(a.temperature, -1.0f, 1.0f), n = std::clamp(a.tint, -1.0f, 1.0f);
  // Temperature +1 alone scales red by 1.1 and blue by 0.88; tint +1 alone scales green by 0.93
  // and the other two by 1.03.
  const std::array<float, 3> channel = {e * (1 + 0.1f * t + 0.03f * n), e * (1 - 0.07f * n),
                                        e * (1 - 0.12f * t + 0.03f * n)};
  // Only the first three entries are written: `gain_p[3]` already holds the eye size from
  // `set_face_fields`.
  for (std::size_t i = 0; i < 3; ++i) {
    fx.gain_p[i] = grid(corr.person_gains[i] * channel[i], 1024);
    fx.gain_r[i] = grid(corr.room_gains[i] * channel[i], 1024);
  }
  fx.gain_r[3] = 0;

  fx.tone = {grid(std::clamp(a.shadows + corr.shadow_lift, -1.0f, 1.0f), 4096),
             grid(std::clamp(a.highlights + corr.highlight_pull, -1.0f, 1.0f), 4096),
             std::clamp(a.contrast, -1.0f, 1.0f), std::clamp(a.saturation, -1.0f, 1.0f)};

  // Without a known skin colour the first three touch-up amounts are left unset, whatever the
  // style asks; sharpening does not depend on it.
  if (skin_known) {
    fx.touch[0] = std::clamp(style.touch_up.amount, 0.0f, 1.0f);
    fx.touch[1] = style.touch_up.even_tone ? 0.7f : 0.0f;
    fx.touch[2] = style.touch_up.reduce_shine ? 0.8f : 0.0f;
  }
  fx.touch[3] = std::clamp(a.sharpen, 0.0f, 1.0f);

  // The stronger of the user's denoise and the correction's clean-up wins; they are not added.
  fx.fx[0] = grid(std::max(std::clamp(a.denoise, 0.0f, 1.0f), corr.clean_up), 256);
  if (corrected) {
    float g = 0;
    for (std::size_t i = 0; i < 3; ++i) g = std::max({g, corr.person_gains[i], corr.room_gains[i]});
    // Follows the largest correction gain of person or room, without the user's exposure: 1 or
    // less gives 0, 1.2 gives 0.5, 1.4 or more gives 1.
    fx.fx[1] = grid(smooth01((g - 1) / 0.4f), 256);
  }
  fx.fx[2] = std::clamp(a.glow, 0.0f, 1.0f);
  if (const auto* dim = style.background.as<CameraBackground::Dim>()) fx.fx[3] = std::clamp(dim->amount, 0.0f, 1.0f);

  if (style.light.key > 0) {
    std::array<double, 4> box = {0.5, 0.33, 0.2, 0.36};
    if (src.face) box = {src.face->box.center[0], src.face->box.center[1], src.face->box.size[0], src.face->box.size[1]};
    double side = style.light.key_side == KeySide::Left ? -1 : style.light.key_side == KeySide::Right ? 1 : 0;
    // A mirrored picture swaps left and right, so the side is flipped to land where the viewer
    // expects it.
    if (src.mirrored) side = -side;
    const bool front = style.light.key_side == KeySide::Front;
    // With the default box and an unmirrored left key, x is about 0.5 - 0.084 = 0.416 and y about
    // 0.33 - 0.0864 = 0.244.
    fx.key = {grid(box[0] + box[2] * 0.42 * side, 4096), grid(box[1] - box[3] * (front ? 0.18 : 0.24), 4096),
              grid(box[3] * 0.62, 4096), std::min(style.light.key, 1.0f)};
  }

  // Scales with the face's width in pixels: 384 pixels give 384 / 70 × 0.5, rounded to 2.75. Faces
  // of 70 pixels or fewer, or none, give 0.5.
  fx.step[0] = src.face ? grid(std::max(double(w) * src.face->box.size[0] / 70, 1.0) * 0.5, 64) : 0.5f;
  fx.step[1] = 0;
  // One over half the frame size, rounded up for odd sizes: a width of 1921 gives 1/961.
  fx.step[2] = 1 / std::ceil(w / 2);
  fx.step[3] = 1 / std::ceil(h / 2);
  return fx;
}

bool camera_step_needed(const camera_fx::Fx& fx) {
  auto any = [](const std::array<float, 4>& v, int n) {
    for (int i = 0; i < n; ++i) {
      if (v[std::size_t(i)] != 0) return true;
    }
    return false;
  };
  // Gains are neutral at 1, not 0. The fourth entry is skipped, since an eye size alone changes
  // nothing.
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
    // The new texture holds no result yet, so the old hash must not match.
    fingerprint_.reset();
  }
  // Run again only for another camera frame, matte, table or settings.
  fx.has_matte = in.matte ? fx.has_matte : 0;
  std::vector<std::uint8_t> bytes(sizeof fx + 4 * sizeof(std::uint64_t));
  std::memcpy(bytes.data(), &fx, sizeof fx);
  // A matte's identity is shifted by one so that identity 0 still differs from having no matte.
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
  // Stored only after recording succeeded; after a failure the same inputs do not match and are
  // tried again.
  fingerprint_ = print;
  ++runs_;
  return look_.view;
}

}  // namespace palvoro::compositor
