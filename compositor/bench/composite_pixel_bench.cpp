// The composite program's cost a pixel, one program over a whole 1920 ×
// 1080 frame, each draw finished before the next (llvmpipe drops an opaque
// draw's work where a later draw of the same scene covers it all), ten
// draws a round: processor time a pixel (`cpu_ns_px`, every thread of the
// process) and wall time a pixel (`ns_px`).
//   BM_CompositePixel/0  the interior of a blurred pan: 16 samples a pixel
//                        stepped along one line of the linear level
//   BM_CompositePixel/1  the whole program of a blurred frame's edges (the
//                        background kept, its grain, the shadow from a
//                        light, 16 screen samples), with superellipse
//                        corners of exponent 3.8 (the default look)
//   BM_CompositePixel/2  the same with circular corners
//   BM_CompositePixel/3  the blurred pan's interior at half the speed, its
//                        samples (8) counted pixel by pixel
// The screen is shown a little less than opaque, so that every pixel takes
// the whole program, as the pixels along a screen's edge do.
//   BM_MagnifiedPixel/0  the sharp magnified screen's interior at twice the
//                        recording's size with the improvement, from its
//                        rows (processor time a pixel of the output)
//   BM_MagnifiedPixel/1  its rows pass (a texel of the rows it draws: every
//                        output column for the 546 recorded rows read),
//                        reading the recording through an sRGB texture
//   BM_MagnifiedPixel/2  the rows pass as a converted recording has it: its
//                        bytes read plain and decoded through the table
// Anchor in the same run: BM_BareTaps16, sixteen bilinear taps a pixel and
// the dither, nothing else, from a level of full floats (/0, the linear
// level's format), half floats (/1), sRGB bytes (/2) or plain bytes (/3,
// too coarse for linear light; for scale).
// Measured on 4 cores of the shared machine, three runs in turns with the
// build before: the bare taps 73 to 82 ns of processor time a pixel from
// full floats, 90 from half floats, 112 to 116 from sRGB bytes and 66 from
// plain bytes (16-bit integers, tried in the place of half floats: 82);
// the pan's interior 83 to 93 ns; the edge program with superellipse
// corners 374 to 390 ns with the powers of both of a corner's components
// and 337 to 357 with the one power of the smaller; circular corners 212
// to 244 ns.
// Later, the blurred interior's line worked out in the vertex stage (its
// terms and a pan's count and step handed to every pixel flat), two runs
// each, in turns with the build before: /0 77.4 and 76.8 ns before, 70.8
// and 71.6 after; /3 (new, so not in the build before) 54.2 and 53.4 with
// the line's terms from the vertex stage and the count worked out pixel by
// pixel, 47.4 and 47.9 with the pan's count from the vertex stage too.
// Four samples a turn of the loop for a count not compiled in, tried: /3
// 61.4 and 62.0, slower.
// The magnified screen, cut by cut (one run each, cores 10 to 14): the
// interior 40.0 ns a pixel and its rows 38.8 ns a texel as they were; with
// the uv's affine terms and the improvement's strength from the vertex
// stage 34.9 and 33.3; with the rows holding the three mixes of texel pairs
// the improvement needs (the Catmull-Rom value made from them, twelve
// unpacks a pixel in place of sixteen, three square roots a texel in place
// of four) 33.6 and 25.6. Measured only, on the build before: the four
// reads of the rows cost about 8 ns a pixel, their sixteen unpacks about
// 9; the improvement's nine square roots cost nothing measurable (34.1
// without eight of them); the rows pass's four reads of the sRGB recording
// about 10.5 ns a texel (2.6 each, against 0.75 for a plain byte texel).
// Read as plain bytes and decoded through the table (/2), four runs in one
// sitting: the rows 28.1, 27.6, 26.7 and 31.0 ns a texel from the sRGB
// texture (/1) against 25.5, 24.3, 23.5 and 27.2 (the bare taps from full
// floats 69.2 in the last run).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/testing/process_time.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/composite_shader.h"
#include "compositor/src/gpu/frame_params.h"
#include "compositor/src/gpu/shader_snippets.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kFrameW = 1920, kFrameH = 1080, kRoundDraws = 10;

struct PixelFrame {
  gpu::Device device;
  gpu::GpuTexture level;   // the linear level every sample reads
  gpu::GpuTexture output;  // sRGB, as an export's
};

// A device, a 1080p level of full floats holding a busy pattern, and the
// output; nothing when the device cannot start.
std::optional<PixelFrame> pixel_frame(gpu::TextureFormat level_format = gpu::TextureFormat::Rgba32Float) {
  auto d = gpu::Device::request();
  if (!d || !d->make_current()) return std::nullopt;
  PixelFrame f{std::move(*d), {}, {}};
  auto level = gpu::create_target_texture(f.device, "linear level", kFrameW, kFrameH, level_format);
  auto out = gpu::create_target_texture(f.device, "output", kFrameW, kFrameH, gpu::TextureFormat::Bgra8UnormSrgb);
  if (!level || !out) return std::nullopt;
  f.level = std::move(*level);
  f.output = std::move(*out);
  gpu::RenderPipelineDesc fill;
  fill.label = "pattern";
  fill.vertex_source = fullscreen_vertex_source();
  fill.fragment_source =
      "out vec4 color; void main() { vec2 p = gl_FragCoord.xy; "
      "color = vec4(fract(p.x / 37.0), fract(p.y / 23.0), fract((p.x + p.y) / 91.0), 1.0); }";
  fill.target = level_format;
  auto pipe = f.device.create_render_pipeline(fill);
  if (!pipe) return std::nullopt;
  auto enc = f.device.create_command_encoder("pattern");
  gpu::ColorAttachment a;
  a.view = f.level.view;
  auto pass = enc.begin_render_pass("pattern", a);
  pass.set_pipeline(*pipe);
  pass.draw(3);
  if (!f.device.queue().submit(enc)) return std::nullopt;
  return f;
}

// Draws the pipeline over the whole of `target` (the output unless given)
// kRoundDraws times a round.
void time_pixel_draws(benchmark::State& state, PixelFrame& f, const gpu::RenderPipeline& pipe, const gpu::BindGroup& group,
                      const gpu::GpuTexture* target = nullptr) {
  if (!target) target = &f.output;
  // The first draw compiles the program's variant for the device.
  auto draw_all = [&](std::uint32_t draws) {
    for (std::uint32_t k = 0; k < draws; ++k) {
      auto enc = f.device.create_command_encoder("draw");
      gpu::ColorAttachment a;
      a.view = target->view;
      auto pass = enc.begin_render_pass("draw", a);
      pass.set_pipeline(pipe);
      pass.set_bind_group(group);
      pass.draw(3);
      // Each draw finished before the next: llvmpipe drops an opaque draw's
      // work where a later one in the same scene covers it all.
      if (!f.device.queue().submit(enc) || !f.device.wait_idle()) return false;
    }
    return true;
  };
  if (!draw_all(1)) {
    state.SkipWithError("the draw failed");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = test::rusage_cpu_seconds();
    if (!draw_all(kRoundDraws)) {
      state.SkipWithError("the draw failed");
      return;
    }
    cpu += test::rusage_cpu_seconds() - c0;
  }
  const double pixels = double(target->width) * target->height * kRoundDraws;
  state.counters["ns_px"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  state.counters["cpu_ns_px"] = cpu * 1e9 / (pixels * double(state.iterations()));
}

// A program reading the frame's level at binding 1 (its sampler at 2),
// timed over the whole output.
void time_level_program(benchmark::State& state, PixelFrame& f, gpu::RenderPipelineDesc d) {
  d.texture_samplers = {{1, 2}};
  auto pipe = f.device.create_render_pipeline(d);
  if (!pipe) {
    state.SkipWithError(pipe.error().to_string().c_str());
    return;
  }
  auto group = f.device.create_bind_group(d.label, {{1, f.level.view}, {2, f.device.create_sampler({})}});
  time_pixel_draws(state, f, *pipe, group);
}

void BM_BareTaps16(benchmark::State& state) {
  const gpu::TextureFormat formats[] = {gpu::TextureFormat::Rgba32Float, gpu::TextureFormat::Rgba16Float,
                                        gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Rgba8Unorm};
  auto f = pixel_frame(formats[state.range(0)]);
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  gpu::RenderPipelineDesc d;
  d.label = "bare taps";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = R"(
    layout(binding = 1) uniform sampler2D level;
    out vec4 color;
    float hash2(vec2 p) { vec2 q = fract(p * vec2(0.1031, 0.1030)); vec2 r = q + dot(q, q.yx + 33.33); return fract((r.x + r.y) * r.x); }
    void main() {
      vec2 p = gl_FragCoord.xy;
      float j = fract(52.9829189 * fract(dot(floor(p), vec2(0.06711056, 0.00583715))));
      vec2 by = vec2(6.0, 2.0) / 16.0 / vec2(1920.0, 1080.0);
      vec2 at = (p * 0.5 + vec2(480.0, 270.0)) / vec2(1920.0, 1080.0) + by * j;
      vec3 c = vec3(0.0);
      for (uint i = 0u; i < 16u; ++i) { c += textureLod(level, at, 0.0).rgb; at += by; }
      c = clamp(c / 16.0, 0.0, 1.0);
      float noise = hash2(p) + hash2(p.yx + 7.7) - 1.0;
      color = vec4(clamp(c + sqrt(c) * (noise * 0.5 / 255.0), 0.0, 1.0), 1.0);
    })";
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  time_level_program(state, *f, d);
}

// The floor under every program: a pixel shaded with the dither and no
// tap (/0) or one tap (/1) into the sRGB output, and the same untapped
// pixel into plain bytes (/2), which skips the sRGB encoding of the store.
void BM_BareStore(benchmark::State& state) {
  auto f = pixel_frame();
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  const bool tap = state.range(0) == 1, plain = state.range(0) == 2;
  if (plain) {
    auto out = gpu::create_target_texture(f->device, "plain output", kFrameW, kFrameH, gpu::TextureFormat::Rgba8Unorm);
    if (!out) {
      state.SkipWithError(out.error().to_string().c_str());
      return;
    }
    f->output = std::move(*out);
  }
  gpu::RenderPipelineDesc d;
  d.label = "bare store";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = std::string(R"(
    layout(binding = 1) uniform sampler2D level;
    out vec4 color;
    float hash2(vec2 p) { vec2 q = fract(p * vec2(0.1031, 0.1030)); vec2 r = q + dot(q, q.yx + 33.33); return fract((r.x + r.y) * r.x); }
    void main() {
      vec2 p = gl_FragCoord.xy;)") +
                        (tap ? "vec3 c = clamp(textureLod(level, p / vec2(1920.0, 1080.0), 0.0).rgb, 0.0, 1.0);"
                             : "vec3 c = vec3(fract(p.x / 61.0), fract(p.y / 37.0), 0.5);") +
                        R"(
      float noise = hash2(p) + hash2(p.yx + 7.7) - 1.0;
      color = vec4(clamp(c + sqrt(c) * (noise * 0.5 / 255.0), 0.0, 1.0), 1.0);
    })";
  d.target = plain ? gpu::TextureFormat::Rgba8Unorm : gpu::TextureFormat::Bgra8UnormSrgb;
  time_level_program(state, *f, d);
}

// The frame's uniforms for a whole recording of the frame's size shown
// whole and opaque, with `levels` levels and up to `samples` samples.
Uniforms frame_uniforms(float levels, std::uint32_t samples) {
  Uniforms u;
  u.output_size = {float(kFrameW), float(kFrameH)};
  u.ref_px = 1;
  u.crop = {0, 0, 1, 1};
  u.screen_texels = {float(kFrameW), float(kFrameH)};
  u.screen_levels = levels;
  u.screen_samples = samples;
  u.screen_opacity = 1;
  return u;
}

void BM_CompositePixel(benchmark::State& state) {
  const auto which = state.range(0);
  auto f = pixel_frame();
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  Uniforms u = frame_uniforms(6, 16);
  gpu::RenderPipelineDesc d;
  d.label = "composite";
  d.vertex_source = composite_vertex_source();
  d.fragment_source = std::string(composite_blocks_source()) + bspline_source() + composite_fragment_source();
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  if (which == 0 || which == 3) {
    // Zoomed in 2 times, panning 12 pixels over the shutter (16 samples,
    // compiled in), or 5.6 (8 samples, counted pixel by pixel).
    d.defines = {"MOTION_BLUR 1", "MOTION_LEVEL 1", "MOTION_LINE 3", "INTERIOR 1"};
    if (which == 0) d.defines.push_back("MOTION_COUNT 16");
    u.screen_now = {960, 540, 1920, 1080};
    u.screen_prev = which == 0 ? Vec4{972, 544, 1920, 1080} : Vec4{965.5f, 541, 1920, 1080};
    u.zoom_now = u.zoom_prev = 2;
  } else {
    d.defines = {"MOTION_BLUR 1", "BG_BLUR 1", "BG_GRAIN 1", "SHADOW 1", "SHADOW_DIRECTIONAL 1", "BG_KEPT 1",
                 "MOTION_LEVEL 1"};
    if (which == 2) d.defines.push_back("CIRCLE_CORNERS 1");
    // Zooming in: the screen grows and moves over the shutter.
    u.screen_now = {960, 540, 800, 450};
    u.screen_prev = {966, 543, 820, 461};
    u.zoom_now = 1.2f;
    u.zoom_prev = 1.23f;
    u.radius = 12;
    u.corner_exponent = which == 2 ? 2.0f : 3.8f;
    u.shadow_intensity = 0.5f;
    u.shadow_blur = 30;
    u.shadow_directional = 1;
    u.shadow_offset = {0, 20};
    u.light_pos = {960, -500};
    u.bg_blur = 20;
    u.bg_size = {float(kFrameW), float(kFrameH)};
    u.bg_levels = 6;
    u.bg_grain = 0.1f;
    u.screen_opacity = 0.999f;
  }
  auto pipe = f->device.create_render_pipeline(d);
  if (!pipe) {
    state.SkipWithError(pipe.error().to_string().c_str());
    return;
  }
  using namespace gpu::buffer_usage;
  auto uniforms = f->device.create_buffer("uniforms", sizeof u, kUniform | kCopyDst);
  auto zeros = f->device.create_buffer("zeros", 4096, kUniform | kCopyDst);
  if (!uniforms || !zeros ||
      !f->device.queue().write_buffer(*uniforms, 0, {reinterpret_cast<const std::uint8_t*>(&u), sizeof u})) {
    state.SkipWithError("no parameter blocks");
    return;
  }
  gpu::SamplerDesc linear;
  linear.mipmap = gpu::FilterMode::Linear;
  namespace b = composite_binding;
  auto group = f->device.create_bind_group(
      "composite", {{b::kUniforms, gpu::BufferBinding{*uniforms, 0, 0}},
                    {b::kVisuals, gpu::BufferBinding{*zeros, 0, sizeof(Visuals)}},
                    {b::kCursorFx, gpu::BufferBinding{*zeros, 0, sizeof(CursorFx)}},
                    {b::kScreen, f->level.view},
                    {b::kBackground, f->level.view},
                    {b::kMotionLevel, f->level.view},
                    {b::kBackgroundKept, f->level.view},
                    {b::kSampler, f->device.create_sampler(linear)}});
  time_pixel_draws(state, *f, *pipe, group);
}

// The magnified screen's sharp interior (/0) and its rows pass (/1): the
// recording (sRGB bytes, as uploaded) shown at twice its size, with the
// improvement, each over the whole of its own target (the output, or the
// rows the interior reads).
void BM_MagnifiedPixel(benchmark::State& state) {
  const bool rows_pass = state.range(0) >= 1;
  const bool bytes = state.range(0) == 2;
  auto f = pixel_frame(bytes ? gpu::TextureFormat::Rgba8Unorm : gpu::TextureFormat::Rgba8UnormSrgb);
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  Uniforms u = frame_uniforms(1, 1);
  u.downscale = 1;
  u.screen_now = u.screen_prev = {960, 540, 1920, 1080};
  u.zoom_now = u.zoom_prev = 2;
  Visuals v{};
  v.quality = 1;
  // The recorded rows 267 to 812 hold the 4 x 4 texels of every pixel.
  constexpr std::uint32_t kFirstRow = 267, kRows = 546;
  const float block[4] = {0, float(kFrameW), 0, float(kFirstRow)};
  auto rows = gpu::create_target_texture(f->device, "magnified rows", kFrameW, kRows, magnify_rows_format());
  if (!rows) {
    state.SkipWithError(rows.error().to_string().c_str());
    return;
  }
  using namespace gpu::buffer_usage;
  auto uniforms = f->device.create_buffer("uniforms", sizeof u, kUniform | kCopyDst);
  auto visuals = f->device.create_buffer("visuals", sizeof v, kUniform | kCopyDst);
  auto split = f->device.create_buffer("split", sizeof block, kUniform | kCopyDst);
  auto zeros = f->device.create_buffer("zeros", 4096, kUniform | kCopyDst);
  auto q = f->device.queue();
  if (!uniforms || !visuals || !split || !zeros ||
      !q.write_buffer(*uniforms, 0, {reinterpret_cast<const std::uint8_t*>(&u), sizeof u}) ||
      !q.write_buffer(*visuals, 0, {reinterpret_cast<const std::uint8_t*>(&v), sizeof v}) ||
      !q.write_buffer(*split, 0, {reinterpret_cast<const std::uint8_t*>(block), sizeof block})) {
    state.SkipWithError("no parameter blocks");
    return;
  }
  namespace b = composite_binding;
  auto sampler = f->device.create_sampler({});
  std::vector<gpu::BindGroupEntry> entries = {{b::kUniforms, gpu::BufferBinding{*uniforms, 0, 0}},
                                              {b::kVisuals, gpu::BufferBinding{*visuals, 0, 0}},
                                              {b::kCursorFx, gpu::BufferBinding{*zeros, 0, sizeof(CursorFx)}},
                                              {b::kSplit, gpu::BufferBinding{*split, 0, 0}},
                                              {b::kScreen, f->level.view},
                                              {b::kSampler, sampler}};
  Result<gpu::Buffer> decoded = srgb_decoded_values(f->device);
  if (!decoded) {
    state.SkipWithError(decoded.error().to_string().c_str());
    return;
  }
  if (bytes) entries.push_back({b::kDecoded, gpu::BufferBinding{*decoded, 0, 0}});
  auto rows_group = f->device.create_bind_group("magnified rows", entries);
  if (bytes) entries.pop_back();
  entries.push_back({b::kRows, rows->view});
  auto interior_group = f->device.create_bind_group("magnified interior", entries);
  gpu::RenderPipelineDesc d;
  d.vertex_source = composite_vertex_source();
  d.fragment_source = std::string(composite_blocks_source()) + bspline_source() + composite_fragment_source();
  d.label = "magnified rows";
  d.defines = {"HQ 1", "HQ_MAGNIFY 1", "REFINE 1", "MAGNIFY_ROWS 1"};
  if (bytes) d.defines.push_back("SCREEN_BYTES 1");
  d.target = magnify_rows_format();
  auto rows_pipe = f->device.create_render_pipeline(d);
  d.label = "magnified interior";
  d.defines = {"HQ 1", "HQ_MAGNIFY 1", "REFINE 1", "INTERIOR 1", "HQ_MAGNIFY_SEPARABLE 1"};
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  auto interior_pipe = f->device.create_render_pipeline(d);
  if (!rows_pipe || !interior_pipe) {
    state.SkipWithError(!rows_pipe ? rows_pipe.error().to_string().c_str() : interior_pipe.error().to_string().c_str());
    return;
  }
  if (rows_pass) {
    time_pixel_draws(state, *f, *rows_pipe, rows_group, &*rows);
    return;
  }
  auto enc = f->device.create_command_encoder("rows");
  gpu::ColorAttachment a;
  a.view = rows->view;
  auto pass = enc.begin_render_pass("rows", a);
  pass.set_pipeline(*rows_pipe);
  pass.set_bind_group(rows_group);
  pass.draw(3);
  if (!q.submit(enc) || !f->device.wait_idle()) {
    state.SkipWithError("the rows pass failed");
    return;
  }
  time_pixel_draws(state, *f, *interior_pipe, interior_group);
}

BENCHMARK(BM_BareTaps16)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareStore)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositePixel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagnifiedPixel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro::compositor
