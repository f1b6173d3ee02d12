#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/camera/camera_step.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/tests/device_fixture.h"

namespace palvoro::compositor {
namespace {

using Program = CompositePass::Program;

// One switch of the composite program as a frame's feature set turns it on
// (with the switches it only comes with).
struct Switch {
  const char* name;
  std::function<void(CompositeFeatures&)> on;
};

std::vector<Switch> switches() {
  std::vector<Switch> s = {
      {"motion blur", [](CompositeFeatures& f) { f.motion_blur = true; }},
      {"motion blur from one level", [](CompositeFeatures& f) { f.motion_blur = f.motion_level = true; }},
      {"motion blur, count compiled in",
       [](CompositeFeatures& f) { f.motion_blur = f.motion_level = true, f.motion_count = 16; }},
      {"windowed filter, minified", [](CompositeFeatures& f) { f.hq = true; }},
      {"windowed filter, magnified", [](CompositeFeatures& f) { f.hq = f.hq_magnify = true; }},
      {"windowed filter, refined", [](CompositeFeatures& f) { f.hq = f.hq_magnify = f.refine = true; }},
      {"windowed filter, few texels", [](CompositeFeatures& f) { f.hq = true, f.filter_texels = 4; }},
      {"circle corners", [](CompositeFeatures& f) { f.circle_corners = true; }},
      {"background blur", [](CompositeFeatures& f) { f.bg_blur = true; }},
      {"background grain", [](CompositeFeatures& f) { f.bg_grain = true; }},
      {"inset", [](CompositeFeatures& f) { f.inset = true; }},
      {"shadow", [](CompositeFeatures& f) { f.shadow = true; }},
      {"shadow from a light, fading screen",
       [](CompositeFeatures& f) { f.shadow = f.shadow_directional = f.screen_fading = true; }},
      {"pointer", [](CompositeFeatures& f) { f.cursor = true; }},
      {"pointer morph, guard and shade",
       [](CompositeFeatures& f) { f.cursor = f.pointer_morph = f.pointer_guard = f.pointer_shade = true; }},
      {"caption", [](CompositeFeatures& f) { f.caption = true; }},
      {"clicks", [](CompositeFeatures& f) { f.clicks = true; }},
      {"camera", [](CompositeFeatures& f) { f.camera = true; }},
      {"device", [](CompositeFeatures& f) { f.device = true; }},
      {"backdrop layer", [](CompositeFeatures& f) { f.backdrop = true; }},
      {"held picture", [](CompositeFeatures& f) { f.held = true; }},
      {"ripple", [](CompositeFeatures& f) { f.ripple = true; }},
      {"beyond the screen", [](CompositeFeatures& f) { f.no_screen = true; }},
      {"turned", [](CompositeFeatures& f) { f.turned = true; }},
  };
  for (unsigned e = 1; e <= 7; ++e) {
    s.push_back({"pointer effect", [e](CompositeFeatures& f) { f.cursor = true, f.pointer_effect = e; }});
  }
  return s;
}

class CompositeVariants : public test::DeviceTest {};

// The variants a frame asks for are combinations of the switches: each
// program of the composite compiles with none, with each switch alone and
// with all of them at once (so every part sees every other part's
// declarations), for the targets frames are drawn into.
TEST_F(CompositeVariants, EveryProgramCompilesWithEachSwitchAndWithAll) {
  if (!ready()) return;
  auto pass = CompositePass::create(*device_);
  ASSERT_TRUE(pass) << test::error_text(pass);
  const std::vector<Switch> all = switches();
  auto compile = [&](const CompositeFeatures& f, gpu::TextureFormat target, Program program, const std::string& what) {
    auto p = pass->pipeline(f, target, program);
    EXPECT_TRUE(p) << what << ": " << test::error_text(p);
  };
  struct Target {
    Program program;
    gpu::TextureFormat format;
    const char* name;
  };
  const Target targets[] = {
      {Program::Whole, gpu::TextureFormat::Bgra8UnormSrgb, "whole"},
      {Program::Interior, gpu::TextureFormat::Bgra8UnormSrgb, "interior"},
      {Program::InteriorSeparable, gpu::TextureFormat::Bgra8UnormSrgb, "interior, separable"},
      {Program::InteriorKept, gpu::TextureFormat::Bgra8UnormSrgb, "interior over the kept picture"},
      {Program::Backdrop, gpu::TextureFormat::Rgba16Float, "backdrop"},
  };
  for (const Target& t : targets) {
    compile({}, t.format, t.program, std::string(t.name) + ", bare");
    // A frame's screen takes motion-blur samples or the windowed filter,
    // never both.
    CompositeFeatures moving, still;
    for (const Switch& s : all) {
      CompositeFeatures f;
      s.on(f);
      compile(f, t.format, t.program, std::string(t.name) + ", " + s.name + " " + std::to_string(f.pointer_effect));
      // Pointer effects are one choice; the last one stays.
      if (!f.hq) s.on(moving);
      if (!f.motion_blur) s.on(still);
    }
    compile(moving, t.format, t.program, std::string(t.name) + ", everything with motion blur");
    compile(still, t.format, t.program, std::string(t.name) + ", everything with the windowed filter");
  }
  // The rows pass of the separable filter, at each span it compiles in.
  for (unsigned texels : {0u, 3u, 4u, 5u, 6u}) {
    CompositeFeatures f;
    f.hq = true;
    f.filter_texels = texels;
    compile(f, gpu::TextureFormat::Rgba16Float, Program::Rows, "rows " + std::to_string(texels));
  }
}

// The camera step's passes, and its look pass with each effect alone and
// with all of them (the look compiles per set of effects in use).
TEST_F(CompositeVariants, EveryCameraStepPassCompilesWithEachEffectAndWithAll) {
  if (!ready()) return;
  auto compile = [&](std::vector<std::string> defines, const std::string& what) {
    gpu::RenderPipelineDesc d;
    d.label = "camera step " + what;
    d.vertex_source = camera_fx::camera_fx_vertex_source();
    d.fragment_source = camera_fx::camera_fx_source();
    d.defines = std::move(defines);
    d.target = gpu::TextureFormat::Rgba16Float;
    auto p = device_->create_render_pipeline(d);
    EXPECT_TRUE(p) << what << ": " << test::error_text(p);
  };
  for (const char* pass : {"PASS_DENOISE", "PASS_SKIN", "PASS_SMOOTH", "PASS_GLOW", "PASS_LOOK"}) compile({pass}, pass);
  const std::vector<std::string> effects = {"DENOISE_MIX", "TOUCH", "SHARPEN", "KEY",  "SHOULDER", "SHADOWS",
                                            "GLOW",        "MATTE", "DIM",     "LUT",  "SHOW"};
  std::vector<std::string> all = {"PASS_LOOK"};
  for (const std::string& e : effects) {
    compile({"PASS_LOOK", e}, "look, " + e);
    all.push_back(e);
  }
  compile(all, "look, every effect");
}

}  // namespace
}  // namespace palvoro::compositor
