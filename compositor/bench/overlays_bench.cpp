// Overlays at 1920 × 1080.
// - One two-line caption laid out and drawn per frame over a 10-minute
//   transcript (shaping cached per block): goal under 0.5 ms a frame.
// - The overlay passes of a frame (captions picture, one blur mask, one card
//   sprite) against the floor: one bare full-screen textured pass with
//   readback at the same size, measured in the same iterations; goal: the
//   overlay frame within 1.5 × the floor (`ratio`).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/composite_shader.h"
#include "compositor/src/overlays/captions.h"
#include "compositor/src/overlays/render.h"
#include "compositor/src/overlays/sprites.h"
#include "gpu/src/readback.h"

namespace palvoro::overlays {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080;

// Ten minutes of speech: a block of eight words every three seconds.
std::vector<CaptionBlock> transcript() {
  static const char* words[] = {"the", "quick", "settings", "panel", "opens", "when", "you", "click", "here", "now"};
  std::vector<CaptionBlock> blocks;
  for (int b = 0; b < 200; ++b) {
    CaptionBlock c;
    for (int w = 0; w < 8; ++w) {
      const double start = b * 3000.0 + w * 350.0;
      c.words.push_back({words[(b + w) % 10], start, start + 300});
    }
    c.anchor_ms = b * 3000.0;
    blocks.push_back(std::move(c));
  }
  return blocks;
}

void BM_CaptionPerFrame10Min(benchmark::State& state) {
  const auto blocks = transcript();
  CaptionStyle style;
  CaptionRenderer r = captions::make_renderer();
  double t = 0;
  for (auto _ : state) {
    auto f = captions::frame_at(blocks, t, t, style);
    if (f) {
      auto pic = captions::draw(r, blocks[f->block], *f, style, 1.0f, kW * 0.6f);
      benchmark::DoNotOptimize(pic.pixels.data());
    }
    t += 1000.0 / 30;
    if (t > 600000) t = 0;
  }
}
BENCHMARK(BM_CaptionPerFrame10Min)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Bench {
  gpu::Device device;
  compositor::MipGenerator mips;
  OverlayRenderer overlays;
  SpritePass sprites;
  gpu::MipTexture screen;
  gpu::GpuTexture output, card, caption;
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
  (void)dev->make_current();
  b = std::make_unique<Bench>();
  b->device = *dev;
  b->mips = *compositor::MipGenerator::create(b->device);
  b->overlays = *OverlayRenderer::create(b->device);
  b->sprites = *SpritePass::create(b->device);
  std::vector<std::uint8_t> frame(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>((i / 4 % kW) ^ (i / 4 / kW));
  (void)compositor::upload_screen_frame(b->device, b->mips, b->screen,
                                        compositor::BgraFrame{frame, kW, kH, kW * 4});
  b->output = *gpu::create_texture(b->device, "output", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment |
                                       gpu::texture_usage::kTextureBinding);
  std::vector<std::uint8_t> card(360 * 120 * 4, 200), caption(1200 * 140 * 4, 180);
  b->card = *upload_rgba_texture(b->device, "callout", card, 360, 120);
  b->caption = *upload_rgba_texture(b->device, "caption", caption, 1200, 140);
  b->ring = *gpu::ReadbackRing::create(b->device, "readback", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb, 2);
  b->bytes.resize(b->ring.frame_bytes());
  gpu::RenderPipelineDesc d;
  d.label = "floor";
  d.vertex_source = compositor::fullscreen_vertex_source();
  d.fragment_source = compositor::blit_fragment_source();
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  b->blit = *b->device.create_render_pipeline(d);
  b->sampler = b->device.create_sampler(gpu::SamplerDesc{});
  return b.get();
}

// The bare full-screen pass from `source` into the output.
void blit(Bench* b, gpu::CommandEncoder& enc, const gpu::TextureView& source) {
  gpu::ColorAttachment a;
  a.view = b->output.view;
  a.load = gpu::LoadOp::Load;
  auto pass = enc.begin_render_pass("floor", a);
  pass.set_pipeline(b->blit);
  pass.set_bind_group(b->device.create_bind_group("floor", {{1, source}, {2, b->sampler}}));
  pass.draw(3);
}

void read(Bench* b, gpu::CommandEncoder& enc) {
  auto slot = b->ring.record(enc, b->output.texture);
  (void)b->device.queue().submit(enc);
  (void)b->ring.read(*slot, b->bytes);
  benchmark::DoNotOptimize(b->bytes.data());
}

void BM_OverlayFrame1080p(benchmark::State& state) {
  Bench* b = setup();
  if (!b) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  MaskFrameItem blur;
  blur.kind = MaskKind::Blur;
  blur.rect = {0.1, 0.1, 0.3, 0.2};
  blur.opacity = 1;
  blur.amount = 20;
  const std::vector<MaskFrameItem> items{blur};
  const MaskStyle style;
  const SpriteUniforms card{{1200, 200, 360, 120}, {float(kW), float(kH)}, 1, 0};
  const SpriteUniforms caption{{360, 880, 1200, 140}, {float(kW), float(kH)}, 1, 0};
  double floor_s = 0, frame_s = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = clock::now();
    {
      auto enc = b->device.create_command_encoder("floor");
      blit(b, enc, b->screen.base.view);
      read(b, enc);
    }
    auto t1 = clock::now();
    {
      auto enc = b->device.create_command_encoder("overlays");
      auto masked = b->overlays.content_layers(enc, items, style, 1.0, b->screen);
      blit(b, enc, masked && *masked ? (*masked)->base.view : b->screen.base.view);
      (void)b->sprites.draw(enc, "overlay card", b->output.view, b->caption.view, caption);
      (void)b->sprites.draw(enc, "overlay card", b->output.view, b->card.view, card);
      read(b, enc);
    }
    auto t2 = clock::now();
    floor_s += std::chrono::duration<double>(t1 - t0).count();
    frame_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["floor_ms"] = floor_s / n * 1000;
  state.counters["frame_ms"] = frame_s / n * 1000;
  state.counters["ratio"] = frame_s / std::max(floor_s, 1e-9);
}
BENCHMARK(BM_OverlayFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace palvoro::overlays
