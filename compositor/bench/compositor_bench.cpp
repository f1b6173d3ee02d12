// Composite frames at 1920 × 1080 against the floor: one bare full-screen
// textured pass with readback at the same size, measured in the same run
// (each case reports its own floor beside it, and the ratio).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/half.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/composite_shader.h"
#include "compositor/src/gpu/frame_upload.h"
#include "gpu/src/readback.h"

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080;

struct Bench {
  gpu::Device device;
  CompositePass pass;
  MipGenerator mips;
  gpu::MipTexture background;
  gpu::MipTexture screen;
  gpu::GpuTexture output;
  gpu::GpuTexture cursor;
  gpu::GpuTexture caption;
  gpu::ReadbackRing ring;
  gpu::RenderPipeline blit;
  gpu::Sampler sampler;
  std::vector<std::uint8_t> bytes;
};

Bench* setup() {
  static std::unique_ptr<Bench> b;
  if (b) return b.get();
  auto dev = gpu::Device::request();
  if (!dev) {
    std::fprintf(stderr, "EGL cannot start: %s\n", dev.error().to_string().c_str());
    return nullptr;
  }
  b = std::make_unique<Bench>();
  b->device = *dev;
  b->pass = *CompositePass::create(b->device);
  b->mips = *MipGenerator::create(b->device);
  b->background = *gpu::create_mip_texture(b->device, "background", kW, kH, gpu::TextureFormat::Rgba16Float, 16);
  std::vector<std::uint16_t> bg(std::size_t(kW) * kH * 4);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint16_t* p = &bg[(std::size_t(y) * kW + x) * 4];
      float t = (float(x) / kW + float(y) / kH) * 0.5f;
      p[0] = half::from_f32(0.1f + 0.5f * t), p[1] = half::from_f32(0.1f), p[2] = half::from_f32(0.4f - 0.3f * t);
      p[3] = half::from_f32(1);
    }
  auto q = b->device.queue();
  gpu::TextureCopy dst;
  dst.texture = b->background.base.texture;
  (void)q.write_texture(dst, {reinterpret_cast<const std::uint8_t*>(bg.data()), bg.size() * 2}, kW * 8, kW, kH);
  auto enc = b->device.create_command_encoder("bg");
  (void)b->mips.record(enc, b->background);
  (void)q.submit(enc);

  std::vector<std::uint8_t> frame(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>((i / 4 % kW) ^ (i / 4 / kW));
  (void)upload_screen_frame(b->device, b->mips, b->screen, BgraFrame{frame, kW, kH, kW * 4});

  b->output = *gpu::create_texture(b->device, "output", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment |
                                       gpu::texture_usage::kTextureBinding);
  b->cursor = *gpu::create_texture(b->device, "cursor", 64, 64, gpu::TextureFormat::Rgba8UnormSrgb,
                                   gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  b->caption = *gpu::create_texture(b->device, "caption", 1200, 120, gpu::TextureFormat::Rgba8UnormSrgb,
                                    gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  b->ring = *gpu::ReadbackRing::create(b->device, "readback", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb, 2);
  b->bytes.resize(b->ring.frame_bytes());
  gpu::RenderPipelineDesc d;
  d.label = "floor";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = blit_fragment_source();
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  b->blit = *b->device.create_render_pipeline(d);
  gpu::SamplerDesc sd;
  b->sampler = b->device.create_sampler(sd);
  return b.get();
}

// The default look: the screen inset by padding with rounded corners and a
// soft shadow over a wallpaper, windowed filter on.
Uniforms still_frame() {
  Uniforms u;
  u.output_size = {float(kW), float(kH)};
  u.ref_px = 1;
  u.screen_now = {kW / 2.f, kH / 2.f, kW * 0.42f, kH * 0.42f};
  u.screen_prev = u.screen_now;
  u.crop = {0, 0, 1, 1};
  u.screen_texels = {float(kW), float(kH)};
  u.screen_levels = 6;
  u.radius = 12 * 1.8f;
  u.corner_exponent = 5;
  u.downscale = 1;
  u.shadow_intensity = 0.5f;
  u.shadow_blur = 30 * 1.6f;
  u.shadow_offset = {0, 14};
  u.bg_size = {float(kW), float(kH)};
  u.bg_levels = 11;
  u.screen_opacity = 1;
  return u;
}

// One frame of the bare pass: the floor.
void floor_frame(Bench* b, const gpu::BindGroup& group) {
  auto enc = b->device.create_command_encoder("floor");
  gpu::ColorAttachment a;
  a.view = b->output.view;
  a.load = gpu::LoadOp::Load;
  auto pass = enc.begin_render_pass("floor", a);
  pass.set_pipeline(b->blit);
  pass.set_bind_group(group);
  pass.draw(3);
  auto slot = b->ring.record(enc, b->output.texture);
  (void)b->device.queue().submit(enc);
  (void)b->ring.read(*slot, b->bytes);
  benchmark::DoNotOptimize(b->bytes.data());
}

// Processor time of the whole process (every drawing thread), in seconds.
double process_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Times `frame` against one floor frame in each iteration (see
// draw_and_read for the counters). Two of each first: llvmpipe compiles a
// program's variants at their first draw.
template <class Frame>
void time_against_floor(benchmark::State& state, Bench* b, const gpu::BindGroup& group, Frame& frame) {
  for (int warm = 0; warm < 2; ++warm) frame(), floor_frame(b, group);
  using clock = std::chrono::steady_clock;
  double floor_s = 0, frame_s = 0, floor_cpu = 0, frame_cpu = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    double c0 = process_seconds();
    floor_frame(b, group);
    auto t1 = clock::now();
    double c1 = process_seconds();
    frame();
    auto t2 = clock::now();
    double c2 = process_seconds();
    floor_s += std::chrono::duration<double>(t1 - t0).count();
    frame_s += std::chrono::duration<double>(t2 - t1).count();
    floor_cpu += c1 - c0;
    frame_cpu += c2 - c1;
  }
  double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["floor_ms"] = floor_s / n * 1e3;
  state.counters["frame_ms"] = frame_s / n * 1e3;
  state.counters["ratio"] = frame_s / std::max(floor_s, 1e-9);
  state.counters["cpu_ratio"] = frame_cpu / std::max(floor_cpu, 1e-9);
}

// Each iteration draws and reads back one floor frame and one frame of the
// case, timed apart, so that the ratio holds on a machine whose load swings:
// `floor_ms` and `frame_ms` are per-iteration means, `ratio` their quotient.
// `cpu_ratio` is the same quotient of processor time over all threads: the
// work done, which other programs on the machine do not disturb.
// With `next` the frames alternate between `u` and `next` (a moving frame:
// nothing that depends on the screen's place can be kept between frames).
// The screen shows one recorded frame throughout unless `new_screen` is
// set: then a new one comes every `new_screen` frames (1: every frame, so
// nothing drawn from the screen can be kept; the upload itself is not
// timed).
void draw_and_read(benchmark::State& state, const Uniforms& u, bool extras, const Uniforms* next = nullptr,
                   const Visuals& v = {}, unsigned new_screen = 0, const CursorFx& fx = {}) {
  Bench* b = setup();
  if (!b) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  CompositeInputs in;
  in.background = b->background.base.view;
  in.screen = b->screen.base.view;
  if (extras) {
    in.cursor = b->cursor.view;
    in.caption = b->caption.view;
  }
  auto q = b->device.queue();
  auto group = b->device.create_bind_group("floor", {{1, b->screen.level_views[0]}, {2, b->sampler}});
  // Argument 0: the frame in one full-screen pass; 1: in pieces.
  b->pass.set_split(state.range(0) != 0);
  std::uint64_t drawn = 0;
  auto frame = [&] {
    auto enc = b->device.create_command_encoder("frame");
    const Uniforms& now = next && drawn % 2 == 1 ? *next : u;
    in.screen_stamp = new_screen ? drawn / new_screen + 1 : 1;
    ++drawn;
    (void)b->pass.draw(enc, b->output.view, now, v, fx, in);
    auto slot = b->ring.record(enc, b->output.texture);
    (void)q.submit(enc);
    (void)b->ring.read(*slot, b->bytes);
    benchmark::DoNotOptimize(b->bytes.data());
  };
  time_against_floor(state, b, group, frame);
}

void BM_Floor(benchmark::State& state) {
  Bench* b = setup();
  if (!b) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  auto group = b->device.create_bind_group("floor", {{1, b->screen.level_views[0]}, {2, b->sampler}});
  for (auto _ : state) floor_frame(b, group);
}

void BM_Still(benchmark::State& state) { draw_and_read(state, still_frame(), false); }

// The same frame where the recording changes every frame (a video playing
// in it): the screen's interior is filtered again each time.
void BM_StillNewScreenFrames(benchmark::State& state) {
  draw_and_read(state, still_frame(), false, nullptr, {}, 1);
}

// A recording of half the output's frame rate: a new screen frame every
// second frame.
void BM_StillHalfRateScreen(benchmark::State& state) {
  draw_and_read(state, still_frame(), false, nullptr, {}, 2);
}

// Breakdown of the still frame: without the windowed filter, and without
// the shadow too.
void BM_StillTrilinear(benchmark::State& state) {
  Uniforms u = still_frame();
  u.downscale = 0;
  draw_and_read(state, u, false);
}

void BM_StillTrilinearNoShadow(benchmark::State& state) {
  Uniforms u = still_frame();
  u.downscale = 0;
  u.shadow_intensity = 0;
  draw_and_read(state, u, false);
}

// A zoom with motion blur, its next frame a little further on.
void zoom_frames(Uniforms& u, Uniforms& next) {
  u = still_frame();
  u.zoom_now = 1.6f;
  u.zoom_prev = 1.5f;
  u.screen_now = {kW * 0.45f, kH * 0.5f, kW * 0.42f * 1.6f, kH * 0.42f * 1.6f};
  u.screen_prev = {kW * 0.47f, kH * 0.5f, kW * 0.42f * 1.5f, kH * 0.42f * 1.5f};
  u.screen_samples = 16;
  u.bg_scale = 1.1f;
  u.bg_blur = 6;
  // The next frame of the same zoom: everything a little further on.
  next = u;
  next.zoom_now = 1.7f;
  next.zoom_prev = 1.6f;
  next.screen_now = {kW * 0.43f, kH * 0.5f, kW * 0.42f * 1.7f, kH * 0.42f * 1.7f};
  next.screen_prev = u.screen_now;
  next.bg_scale = 1.11f;
}

// An automatic zoom starts at a click: the first frames of one show the
// pointer with the click's circle growing round it.
void BM_ZoomMotionBlur(benchmark::State& state) {
  Uniforms u, next;
  zoom_frames(u, next);
  for (Uniforms* f : {&u, &next}) {
    const float progress = f == &u ? 0.2f : 0.25f;
    f->cursor_pos = f->cursor_pos_prev = {1000, 560};
    f->cursor_size = {48, 48};
    f->cursor_opacity = 1;
    f->cursor_samples = 1;
    f->click_style = 0;
    f->click_count = 1;
    f->clicks[0] = {1000, 560, progress, 1.6f};
  }
  CursorFx fx;
  fx.click = {0.25f, 0.5f, 1, 1};
  fx.rim = {1, 1, 1, 1};
  draw_and_read(state, u, true, &next, {}, 0, fx);
}

// The same zoom without pointer or click.
void BM_ZoomMotionBlurNoClick(benchmark::State& state) {
  Uniforms u, next;
  zoom_frames(u, next);
  draw_and_read(state, u, false, &next);
}

// The pointer over the screen and two lines of captions; `next` the frame
// after, the pointer a little further on.
void with_pointer_and_captions(Uniforms& u, Uniforms& next) {
  u.cursor_pos = {900, 500};
  u.cursor_pos_prev = u.cursor_pos;
  u.cursor_size = {48, 48};
  u.cursor_opacity = 1;
  u.cursor_samples = 1;
  u.caption_rect = {360, 900, 1200, 120};
  u.caption_opacity = 1;
  next = u;
  next.cursor_pos = next.cursor_pos_prev = {912, 507};
}

void BM_CursorAndCaptions(benchmark::State& state) {
  Uniforms u = still_frame(), next;
  with_pointer_and_captions(u, next);
  draw_and_read(state, u, true, &next);
}

// Held on a magnified part of the screen: the sharp bicubic filter, with
// the recording-quality improvement at half strength. `new_screen` 0: the
// screen shows one recorded frame throughout; 1: a new one every frame (as
// under a zoom that moves), so the sharp filter runs over the whole screen
// each time.
void zoomed(benchmark::State& state, unsigned new_screen) {
  Uniforms u = still_frame();
  u.zoom_now = u.zoom_prev = 1.8f;
  u.screen_now = u.screen_prev = {kW * 0.4f, kH * 0.55f, kW * 0.42f * 1.8f, kH * 0.42f * 1.8f};
  u.bg_scale = 1.1f;
  Visuals v;
  v.quality = 0.5f;
  draw_and_read(state, u, false, nullptr, v, new_screen);
}
void BM_ZoomedStill(benchmark::State& state) { zoomed(state, 0); }
void BM_ZoomedNewScreenFrames(benchmark::State& state) { zoomed(state, 1); }

// Held on the same magnified part with the pointer moving over it and two
// lines of captions: the screen's interior is copied from the kept picture,
// and the pieces under the pointer and the captions are drawn each frame.
void BM_ZoomedStillPointerAndCaptions(benchmark::State& state) {
  Uniforms u = still_frame();
  u.zoom_now = u.zoom_prev = 1.8f;
  u.screen_now = u.screen_prev = {kW * 0.4f, kH * 0.55f, kW * 0.42f * 1.8f, kH * 0.42f * 1.8f};
  u.bg_scale = 1.1f;
  Uniforms next;
  with_pointer_and_captions(u, next);
  Visuals v;
  v.quality = 0.5f;
  draw_and_read(state, u, true, &next, v);
}

// Breakdown of the pointer and captions case: the pointer alone, the captions alone.
void BM_CursorOnly(benchmark::State& state) {
  Uniforms u = still_frame();
  u.cursor_pos = {900, 500};
  u.cursor_pos_prev = u.cursor_pos;
  u.cursor_size = {48, 48};
  u.cursor_opacity = 1;
  u.cursor_samples = 1;
  draw_and_read(state, u, true);
}

// A pointer moving fast with its soft shadow (16 samples over 90 pixels at
// a 2× zoom), drawn in pieces; the second argument 0 keeps its turn over the
// shutter, 1 tilts it by a tenth of a radian, as a moving pointer does (both
// read the shadow from the frame's shadow map), 2 turns it by half a radian,
// so that each sample takes the nine shadow taps.
void BM_FastPointerShadow(benchmark::State& state) {
  Uniforms u = still_frame();
  u.cursor_pos = {900, 500};
  u.cursor_pos_prev = {990, 530};
  u.cursor_size = {64, 64};
  u.cursor_opacity = 1;
  u.cursor_samples = 16;
  u.cursor_shadow_opacity = 0.4f, u.cursor_shadow_offset = 6, u.cursor_shadow_blur = 12;
  u.cursor_shadow_lod = 2;
  if (state.range(1) == 1) u.cursor_rotation_prev = 0.1f;
  if (state.range(1) == 2) u.cursor_rotation_prev = 0.5f;
  Uniforms next = u;
  next.cursor_pos = {990, 530};
  next.cursor_pos_prev = {1080, 560};
  state.SetLabel(state.range(1) == 0 ? "shadow map" : state.range(1) == 1 ? "tilting, shadow map" : "nine taps");
  draw_and_read(state, u, true, &next);
}

void BM_CaptionsOnly(benchmark::State& state) {
  Uniforms u = still_frame();
  u.caption_rect = {360, 900, 1200, 120};
  u.caption_opacity = 1;
  draw_and_read(state, u, true);
}

void BM_Readback(benchmark::State& state) {
  Bench* b = setup();
  if (!b) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
  auto tex = *gpu::create_target_texture(b->device, "output", w, h, gpu::TextureFormat::Bgra8UnormSrgb);
  auto ring = *gpu::ReadbackRing::create(b->device, "readback", w, h, gpu::TextureFormat::Bgra8UnormSrgb, 2);
  std::vector<std::uint8_t> bytes(ring.frame_bytes());
  auto q = b->device.queue();
  for (auto _ : state) {
    auto enc = b->device.create_command_encoder("readback");
    auto slot = ring.record(enc, tex.texture);
    (void)q.submit(enc);
    (void)ring.read(*slot, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The frame of an export whose recording changes every frame: each frame a
// new decoded 4:2:0 frame is converted on the GPU and halved into its mips,
// then drawn in the default look and read back (the decoding itself is not
// timed, nor the making of the frame's bytes). The argument leaves steps out
// for a breakdown: 1 the mips, 2 the conversion, 3 both.
void BM_StillNewDecodedFrames(benchmark::State& state) {
  Bench* b = setup();
  if (!b) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  static YuvConverter yuv = *YuvConverter::create(b->device);
  static gpu::MipTexture screen;
  static gpu::TextureView write;
  if (!screen.base.texture) {
    gpu::TextureDesc d;
    d.label = "converted frame";
    d.width = kW;
    d.height = kH;
    d.mip_levels = gpu::mip_level_count(kW, kH, 6);
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::texture_usage::kCopySrc | gpu::texture_usage::kTextureBinding |
              gpu::texture_usage::kRenderAttachment;
    d.srgb_view = true;
    auto t = *b->device.create_texture(d);
    screen.base = gpu::GpuTexture{t, *t.create_view(gpu::ViewDesc{0, 0, true}), kW, kH,
                                  gpu::TextureFormat::Rgba8UnormSrgb};
    screen.levels = d.mip_levels;
    for (std::uint32_t l = 0; l < screen.levels; ++l) screen.level_views.push_back(*t.create_view(gpu::ViewDesc{l, 1, true}));
    write = *t.create_view(gpu::ViewDesc{0, 1, false});
  }
  // Two decoded frames of a moving pattern, taken in turn.
  std::vector<std::vector<std::uint8_t>> nv12(2, std::vector<std::uint8_t>(std::size_t(kW) * kH * 3 / 2, 128));
  for (std::uint32_t i = 0; i < 2; ++i)
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) nv12[i][std::size_t(y) * kW + x] = std::uint8_t((x + y + 8 * i) / 4);
  Uniforms u = still_frame();
  CompositeInputs in;
  in.background = b->background.base.view;
  in.screen = screen.base.view;
  auto q = b->device.queue();
  auto group = b->device.create_bind_group("floor", {{1, b->screen.level_views[0]}, {2, b->sampler}});
  b->pass.set_split(true);
  std::uint64_t drawn = 0;
  auto frame = [&] {
    auto enc = b->device.create_command_encoder("frame");
    VideoFrame f{nv12[drawn % 2], kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Video};
    if (!(state.range(0) & 2)) (void)yuv.convert(enc, f, YuvParams::of(f), write, 1);
    if (!(state.range(0) & 1)) (void)b->mips.record(enc, screen);
    in.screen_stamp = ++drawn;
    (void)b->pass.draw(enc, b->output.view, u, {}, CursorFx{}, in);
    auto slot = b->ring.record(enc, b->output.texture);
    (void)q.submit(enc);
    (void)b->ring.read(*slot, b->bytes);
    benchmark::DoNotOptimize(b->bytes.data());
  };
  time_against_floor(state, b, group, frame);
}

// The editor's preview (690 × 388 of a 1080p recording, which reads its
// second level) of a recording that changes a little every frame: each
// frame has a new screen stamp and the compositor says where the screen
// changed since the last. Argument 0: the kept picture and its rows drawn
// whole for each new picture (as without the answer); 1: a character typed
// (6 × 11 texels) drawn again alone; 2: a window dragged (420 × 260 texels,
// about 5 % of the picture); 3: the same picture throughout (the interior
// copied from the kept picture: what the frame costs besides the interior
// and its rows). `cpu_ms` is the frame's processor time over every drawing
// thread.
void BM_PreviewSmallChanges(benchmark::State& state) {
  Bench* b = setup();
  if (!b) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  constexpr std::uint32_t w = 690, h = 388;
  static gpu::GpuTexture output =
      *gpu::create_texture(b->device, "preview", w, h, gpu::TextureFormat::Bgra8UnormSrgb,
                           gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment);
  static gpu::ReadbackRing ring =
      *gpu::ReadbackRing::create(b->device, "preview readback", w, h, gpu::TextureFormat::Bgra8UnormSrgb, 2);
  std::vector<std::uint8_t> bytes(ring.frame_bytes());
  Uniforms u = still_frame();
  u.output_size = {float(w), float(h)};
  u.ref_px = h / 1080.f;
  u.screen_now = u.screen_prev = {w / 2.f, h / 2.f, w * 0.42f, h * 0.42f};
  u.radius *= u.ref_px;
  u.shadow_blur *= u.ref_px;
  u.shadow_offset = {0, 14 * u.ref_px};
  u.bg_size = {float(w), float(h)};
  CompositePass pass = *CompositePass::create(b->device);
  pass.set_partial_screen(state.range(0) != 0);
  CompositeInputs in;
  in.background = b->background.base.view;
  in.screen = b->screen.base.view;
  const TexelRect change = state.range(0) == 2 ? TexelRect{700, 380, 1120, 640} : TexelRect{1010, 470, 1016, 481};
  in.screen_changed_since = [&](std::uint64_t earlier) -> std::optional<TexelRect> {
    if (earlier + 1 != in.screen_stamp) return std::nullopt;
    return change;
  };
  auto q = b->device.queue();
  auto group = b->device.create_bind_group("floor", {{1, b->screen.level_views[0]}, {2, b->sampler}});
  double cpu = 0;
  std::uint64_t frames = 0;
  auto frame = [&] {
    const double c0 = process_seconds();
    auto enc = b->device.create_command_encoder("frame");
    if (state.range(0) != 3 || in.screen_stamp == 0) ++in.screen_stamp;
    (void)pass.draw(enc, output.view, u, {}, CursorFx{}, in);
    auto slot = ring.record(enc, output.texture);
    (void)q.submit(enc);
    (void)ring.read(*slot, bytes);
    benchmark::DoNotOptimize(bytes.data());
    // Not the two warm-up frames, which compile the programs.
    if (++frames > 2) cpu += process_seconds() - c0;
  };
  time_against_floor(state, b, group, frame);
  state.counters["cpu_ms"] = cpu / double(std::max<std::uint64_t>(frames, 3) - 2) * 1e3;
  state.counters["patches"] = double(pass.screen_picture_patches());
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewSmallChanges)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Still)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillNewScreenFrames)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillNewDecodedFrames)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillHalfRateScreen)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillTrilinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillTrilinearNoShadow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomMotionBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomMotionBlurNoClick)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CursorAndCaptions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomedStill)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomedNewScreenFrames)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomedStillPointerAndCaptions)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CursorOnly)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastPointerShadow)->Args({1, 0})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptionsOnly)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Readback)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro::compositor
