// Captions per frame over a 10-minute transcript: for each output frame the
// block shown, the word reveal, and the caption picture (the shaping is
// cached per block, so a block is shaped once and then only drawn).

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/overlays/captions.h"
#include "compositor/src/gpu/content_layers.h"
#include "compositor/src/gpu/sprite_pass.h"
#include "gpu/src/readback.h"

namespace palvoro {
namespace {

// A word every 400 ms, eight words to a block: about 190 blocks of two
// lines at 1080p.
std::vector<CaptionBlock> transcript_blocks(double seconds) {
  static const char* kWords[] = {"Open",   "the",      "settings", "panel", "and",     "choose",
                                 "export", "options,", "then",     "click", "record.", "Everything"};
  std::vector<CaptionBlock> blocks;
  const int words = int(seconds / 0.4);
  for (int i = 0; i < words; i += 8) {
    CaptionBlock b;
    for (int j = i; j < std::min(i + 8, words); ++j) {
      b.words.push_back({kWords[j % 12], j * 400.0, j * 400.0 + 380});
    }
    b.anchor_ms = b.words.front().start_ms;
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void BM_CaptionPerFrame10Min(benchmark::State& state) {
  const std::vector<CaptionBlock> blocks = transcript_blocks(600);
  CaptionStyle style;
  CaptionRenderer r = captions::make_renderer();
  const float max_width = 520;  // narrow enough for two lines
  double t_ms = 0;
  std::size_t drawn = 0;
  for (auto _ : state) {
    const std::optional<CaptionFrame> f = captions::frame_at(blocks, t_ms, t_ms, style);
    if (f) {
      const CaptionPicture pic = captions::draw(r, blocks[f->block], *f, style, 1, max_width);
      benchmark::DoNotOptimize(pic.pixels.data());
      ++drawn;
    }
    t_ms += 1000.0 / 60;
    if (t_ms >= 600000) t_ms = 0;
  }
  state.counters["frames_with_caption"] = double(drawn);
  state.counters["lines"] = r.layout ? double(r.layout->lines.size()) : 0;
}
BENCHMARK(BM_CaptionPerFrame10Min)->Unit(benchmark::kMillisecond)->Iterations(36000);

// The overlay pass of a 1080p frame (the masked screen with one blur mask,
// the frame drawn from it, a caption and a callout card sprite) against the
// bare full-screen pass (the frame drawn from the screen), both read back so
// that the GPU work is timed. Reported: each per frame and their ratio.
void BM_OverlayFrame1080p(benchmark::State& state) {
  auto device = gpu::Device::request();
  if (!device) {
    state.SkipWithError("no GPU device");
    return;
  }
  const std::uint32_t W = 1920, H = 1080;
  auto mips = compositor::MipGenerator::create(*device);
  auto renderer = overlays::OverlayRenderer::create(*device);
  auto sprites = overlays::SpritePass::create(*device);
  if (!mips || !renderer || !sprites) {
    state.SkipWithError("overlay passes could not be made");
    return;
  }
  // A screen of text-like stripes.
  std::vector<std::uint8_t> px(std::size_t(W) * H * 4);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * W + x) * 4];
      const std::uint8_t v = (y % 24 < 14 && (x / 7 + y / 24) % 5 != 0) ? 40 : 235;
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  gpu::MipTexture screen;
  if (!compositor::upload_screen_frame(*device, *mips, screen, compositor::BgraFrame{px, W, H, W * 4})) {
    state.SkipWithError("screen upload failed");
    return;
  }
  auto target = gpu::create_target_texture(*device, "target", W, H, gpu::TextureFormat::Bgra8UnormSrgb);
  auto ring = gpu::ReadbackRing::create(*device, "readback", W, H, gpu::TextureFormat::Bgra8UnormSrgb, 1);
  std::vector<std::uint8_t> caption(900 * 120 * 4, 200), card(320 * 110 * 4, 230);
  auto cap_tex = overlays::upload_rgba_texture(*device, "caption", caption, 900, 120);
  auto card_tex = overlays::upload_rgba_texture(*device, "callout", card, 320, 110);
  if (!target || !ring || !cap_tex || !card_tex) {
    state.SkipWithError("textures could not be made");
    return;
  }
  auto full = [&](float x, float y, float w, float h) {
    overlays::SpriteUniforms u{};
    u.rect[0] = x, u.rect[1] = y, u.rect[2] = w, u.rect[3] = h;
    u.output_size[0] = float(W), u.output_size[1] = float(H);
    u.opacity = 1;
    return u;
  };
  MaskFrameItem blur;
  blur.rect = {0.55, 0.2, 0.2, 0.25};
  blur.opacity = 1;
  blur.amount = 22;
  blur.kind = MaskKind::Blur;
  const std::vector<MaskFrameItem> items{blur};
  std::vector<std::uint8_t> out(ring->frame_bytes());
  double bare_s = 0, overlay_s = 0;
  std::uint64_t frames = 0;
  auto bare_frame = [&] {
    auto enc = device->create_command_encoder("bare");
    (void)sprites->draw(enc, "bare", target->view, screen.base.view, full(0, 0, W, H));
    auto slot = ring->record(enc, target->texture);
    (void)device->queue().submit(enc);
    (void)ring->read(*slot, out);
  };
  auto overlay_frame = [&] {
    auto enc = device->create_command_encoder("overlay");
    // Argument 0: the recording holds still (one screen frame throughout);
    // 1: every frame is a new screen frame (the upload is not timed).
    ++frames;
    auto masked = renderer->content_layers(enc, items, MaskStyle{}, 1.0, screen, state.range(0) ? frames : 1);
    const gpu::TextureView& src = masked && *masked ? (*masked)->base.view : screen.base.view;
    (void)sprites->draw(enc, "frame", target->view, src, full(0, 0, W, H));
    (void)sprites->draw(enc, "caption", target->view, cap_tex->view, full(510, 900, 900, 120));
    (void)sprites->draw(enc, "card", target->view, card_tex->view, full(1100, 300, 320, 110));
    auto slot = ring->record(enc, target->texture);
    (void)device->queue().submit(enc);
    (void)ring->read(*slot, out);
  };
  // One frame of each first: programs are compiled at their first draw.
  bare_frame(), overlay_frame();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bare_frame();
    auto t1 = std::chrono::steady_clock::now();
    overlay_frame();
    auto t2 = std::chrono::steady_clock::now();
    bare_s += std::chrono::duration<double>(t1 - t0).count();
    overlay_s += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(out.data());
  }
  const double n = double(state.iterations());
  state.counters["bare_ms"] = bare_s / n * 1e3;
  state.counters["overlay_ms"] = overlay_s / n * 1e3;
  state.counters["ratio"] = bare_s > 0 ? overlay_s / bare_s : 0;
}
BENCHMARK(BM_OverlayFrame1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace palvoro
