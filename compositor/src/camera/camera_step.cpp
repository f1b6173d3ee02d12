/*
 * Compiles the render pipelines for the camera effects and records their passes into a command
 * encoder. CameraStep::create builds what does not depend on the picture, namely four fixed
 * pipelines, the uniform buffer, the sampler and the blank textures. CameraStep::record then
 * matches the intermediate textures to the picture, completes the uniform record, fetches a look
 * pipeline for the active effects and draws the passes in dependency order. look_effects and
 * record test the same Fx amounts, one to choose code for the look shader and the other to choose
 * passes that feed it, so a changed condition usually has to change in both.
 */
#include "compositor/src/camera/camera_step.h"

#include <algorithm>
#include <cstring>

namespace palvoro::camera_fx {
namespace {

namespace binding {
// The texture slots from kSource to kGlow must stay contiguous, because make_pipeline declares
// them by looping over that range.
constexpr std::uint32_t kFx = 0, kSampler = 1, kSource = 2, kClean = 3, kAux = 4, kMatte = 5, kGrade = 6, kGlow = 7;
}

constexpr gpu::TextureFormat kWorkFormat = gpu::TextureFormat::Rgba16Float;

// The same fragment source serves every pass: the PASS_ define selects the entry point, and
// `effects` adds further defines. Only the look pass hands in effects.
Result<gpu::RenderPipeline> make_pipeline(const gpu::Device& device, const char* pass, gpu::TextureFormat target,
                                          const std::vector<std::string>& effects = {}) {
  gpu::RenderPipelineDesc d;
  d.label = std::string("camera fx ") + pass;
  d.vertex_source = camera_fx_vertex_source();
  d.fragment_source = camera_fx_source();
  d.defines = {std::string("PASS_") + pass};
  d.defines.insert(d.defines.end(), effects.begin(), effects.end());
  d.target = target;
  for (std::uint32_t t = binding::kSource; t <= binding::kGlow; ++t) d.texture_samplers.push_back({t, binding::kSampler});
  return device.create_render_pipeline(d);
}

// Draws three vertices without binding a vertex buffer, so the vertex shader has to produce the
// positions itself. The target is cleared first, so nothing from an earlier frame remains in it.
void draw(gpu::CommandEncoder& encoder, const char* label, const gpu::RenderPipeline& pipeline,
          const gpu::BindGroup& group, const gpu::TextureView& target) {
  gpu::ColorAttachment a;
  a.view = target;
  a.load = gpu::LoadOp::Clear;
  a.clear = {0, 0, 0, 1};
  auto pass = encoder.begin_render_pass(label, a);
  pass.set_pipeline(pipeline);
  pass.set_bind_group(group);
  pass.draw(3);
}

}  // namespace

// The names come out in a fixed order, which matters because look_pipeline uses the list as part
// of its cache key: the same set of effects gives the same key.
std::vector<std::string> look_effects(const Fx& fx) {
  std::vector<std::string> out;
  auto add = [&](bool on, const char* name) {
    if (on) out.emplace_back(name);
  };
  add(fx.fx[0] > 0, "DENOISE_MIX");
  // The amounts alone are not enough here: without a face width (face[2] is 0) the touch-up code
  // is left out of the look program.
  add(fx.face[2] > 0 && (fx.touch[0] > 0 || fx.touch[1] > 0 || fx.touch[2] > 0), "TOUCH");
  add(fx.touch[3] > 0, "SHARPEN");
  add(fx.key[3] > 0, "KEY");
  add(fx.fx[1] > 0, "SHOULDER");
  // Written as the program tests it, so that a value that is not a number
  // keeps the code that sees it.
  add(!(fx.tone[0] == 0) || !(fx.tone[1] == 0), "SHADOWS");
  add(fx.fx[2] > 0, "GLOW");
  add(fx.has_matte > 0, "MATTE");
  add(fx.fx[3] > 0 && fx.has_matte > 0, "DIM");
  add(fx.lut_min[3] > 0, "LUT");
  add(fx.step[1] > 0, "SHOW");
  return out;
}

Result<CameraStep> CameraStep::create(const gpu::Device& device) {
  CameraStep s;
  s.device_ = device;
  PV_TRY_ASSIGN(s.uniforms_, device.create_buffer("camera fx", sizeof(Fx),
                                                 gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  gpu::SamplerDesc sd;
  sd.label = "camera fx";
  s.sampler_ = device.create_sampler(sd);
  PV_TRY_ASSIGN(s.denoise_, make_pipeline(device, "DENOISE", kWorkFormat));
  PV_TRY_ASSIGN(s.skin_, make_pipeline(device, "SKIN", kWorkFormat));
  PV_TRY_ASSIGN(s.smooth_, make_pipeline(device, "SMOOTH", kWorkFormat));
  PV_TRY_ASSIGN(s.glow_, make_pipeline(device, "GLOW", kWorkFormat));
  // Each pass binds all eight slots, so a slot without a real input still needs a texture. This
  // one fills the 2-D slots; the grade slot is three-dimensional and gets blank_3d_ instead.
  PV_TRY_ASSIGN(s.blank_, gpu::create_target_texture(device, "camera fx blank", 1, 1, gpu::TextureFormat::Rgba8Unorm));
  gpu::TextureDesc d3;
  d3.label = "camera fx no grade";
  d3.dimension = gpu::TextureDimension::D3;
  d3.usage = gpu::texture_usage::kTextureBinding | gpu::texture_usage::kCopyDst;
  PV_TRY_ASSIGN(s.blank_3d_, device.create_texture(d3));
  s.blank_3d_view_ = s.blank_3d_.default_view();
  return s;
}

// Pipelines are compiled on first use and kept for the life of the step, one for each pair of
// target format and effect list. A failed compile returns before the emplace, so the next call
// tries again.
Result<gpu::RenderPipeline> CameraStep::look_pipeline(gpu::TextureFormat target,
                                                      const std::vector<std::string>& effects) {
  auto key = std::pair(target, effects);
  if (auto it = look_.find(key); it != look_.end()) return it->second;
  PV_TRY_ASSIGN(gpu::RenderPipeline p, make_pipeline(device_, "LOOK", target, effects));
  look_.emplace(std::move(key), p);
  return p;
}

Status CameraStep::ensure_size(std::uint32_t width, std::uint32_t height) {
  if (width == width_ && height == height_) return ok();
  // Divisions round up so that an odd edge keeps its last texel: a 1921 pixel width gives 961 at
  // half size and 241 at an eighth.
  const std::uint32_t hw = std::max(1u, (width + 1) / 2), hh = std::max(1u, (height + 1) / 2);
  const std::uint32_t ew = std::max(1u, (width + 7) / 8), eh = std::max(1u, (height + 7) / 8);
  PV_TRY_ASSIGN(clean_, gpu::create_target_texture(device_, "camera fx clean", width, height, kWorkFormat));
  PV_TRY_ASSIGN(aux_a_, gpu::create_target_texture(device_, "camera fx skin", hw, hh, kWorkFormat));
  PV_TRY_ASSIGN(aux_b_, gpu::create_target_texture(device_, "camera fx smooth", hw, hh, kWorkFormat));
  PV_TRY_ASSIGN(shrunk_, gpu::create_target_texture(device_, "camera fx glow", ew, eh, kWorkFormat));
  // The size is stored only after all four textures exist. If one creation fails, the old size
  // stays and the next call starts the allocation over.
  width_ = width;
  height_ = height;
  return ok();
}

Status CameraStep::record(gpu::CommandEncoder& encoder, Fx fx, const CameraStepInputs& in,
                          const gpu::TextureView& target) {
  if (!in.picture || !target) return fail("camera step without a picture or a target");
  const std::uint32_t w = in.picture.width(), h = in.picture.height();
  if (target.width() != w || target.height() != h) return fail("camera step target differs in size from the picture");
  PV_TRY(ensure_size(w, h));

  fx.texel = {1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)};
  fx.aspect = static_cast<float>(w) / static_cast<float>(h);
  // Reads the half size from aux_a_, so ensure_size has to run first.
  fx.step[2] = 1.0f / static_cast<float>(aux_a_.width);
  fx.step[3] = 1.0f / static_cast<float>(aux_a_.height);
  // Amounts whose texture is absent are zeroed before look_effects runs, which drops MATTE, DIM
  // and LUT from the program. `fx` is a copy, so the caller's record is unchanged.
  if (!in.matte) fx.has_matte = 0;
  if (!in.grade) fx.lut_min[3] = 0;
  // Fetched before any pass is recorded, so a compile error leaves the encoder untouched.
  PV_TRY_ASSIGN(gpu::RenderPipeline look, look_pipeline(target.format(), look_effects(fx)));
  auto queue = device_.queue();
  std::uint8_t bytes[sizeof(Fx)];
  std::memcpy(bytes, &fx, sizeof(Fx));
  PV_TRY(queue.write_buffer(uniforms_, 0, bytes));

  auto group = [&](const gpu::TextureView& clean, const gpu::TextureView& aux, const gpu::TextureView& glow) {
    return device_.create_bind_group(
        "camera fx", {{binding::kFx, gpu::BufferBinding{uniforms_, 0, 0}},
                      {binding::kSampler, sampler_},
                      {binding::kSource, in.picture},
                      {binding::kClean, clean},
                      {binding::kAux, aux},
                      {binding::kMatte, in.matte ? in.matte : blank_.view},
                      {binding::kGrade, in.grade ? in.grade : blank_3d_view_},
                      {binding::kGlow, glow}});
  };
  // Passes whose amounts are all 0 are left out and their inputs stand in
  // blank (the cleaned-up picture by the picture itself). No pass has the
  // texture it draws into bound as an input.
  const gpu::TextureView& none = blank_.view;
  gpu::TextureView clean = in.picture, aux = none, glow = none;
  if (fx.fx[0] > 0) {
    draw(encoder, "camera fx denoise", denoise_, group(none, none, none), clean_.view);
    clean = clean_.view;
  }
  // Smoothing needs two half-size textures, since it reads the mask pass's result from aux_a_
  // while writing aux_b_. Even tone and shine reduction without smoothing use aux_a_ directly.
  if (fx.touch[0] > 0) {
    draw(encoder, "camera fx skin", skin_, group(clean, none, none), aux_a_.view);
    draw(encoder, "camera fx smooth", smooth_, group(none, aux_a_.view, none), aux_b_.view);
    aux = aux_b_.view;
  } else if (fx.touch[1] > 0 || fx.touch[2] > 0) {
    draw(encoder, "camera fx skin", skin_, group(clean, none, none), aux_a_.view);
    aux = aux_a_.view;
  }
  if (fx.fx[2] > 0) {
    // The glow reads the original picture through the source slot, not the cleaned one, so it does
    // not depend on the denoise pass.
    draw(encoder, "camera fx glow", glow_, group(none, none, none), shrunk_.view);
    glow = shrunk_.view;
  }
  draw(encoder, "camera fx look", look, group(clean, aux, glow), target);
  return ok();
}

}  // namespace palvoro::camera_fx
