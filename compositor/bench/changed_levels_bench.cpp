// The preview's second level made straight from a 1080p recording's planes
// for each new picture: whole, or only where the picture changed since the
// one before (a window dragged, a character typed), and the processor's
// comparison of two decoded pictures that finds that part. Reported as
// processor time of the whole process (llvmpipe shades on its own threads)
// per picture.

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/frame_layers.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/src/gpu/picture_upload.h"

namespace palvoro::compositor::changed_levels {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080;

double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Two decoded pictures of a page with text, the second with `part` (texels
// of the first level) painted over.
std::vector<Picture> pictures(const TexelRect& part) {
  std::vector<std::uint8_t> bytes(std::size_t(kW) * kH * 3 / 2, 128);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x)
      bytes[std::size_t(y) * kW + x] = (y % 14 < 9 && x % 8 < 5) ? 40 : 220;
  std::vector<std::uint8_t> changed = bytes;
  for (std::uint32_t y = part.y0; y < part.y1; ++y)
    for (std::uint32_t x = part.x0; x < part.x1; ++x) changed[std::size_t(y) * kW + x] = 90;
  for (std::uint32_t y = part.y0 / 2; y < part.y1 / 2; ++y)
    for (std::uint32_t x = part.x0 / 2; x < part.x1 / 2; ++x) changed[std::size_t(kW) * kH + std::size_t(y) * kW + 2 * x] = 170;
  const YuvMatrix m{0.2126f, 0.0722f, false};
  return {yuv420_picture(std::move(bytes), kW, kH, false, m, 0), yuv420_picture(std::move(changed), kW, kH, false, m, 0)};
}

TexelRect part_of(std::int64_t arg) {
  if (arg == 1) return {700, 300, 1130, 540};  // a window dragged: about 5 % of the picture
  if (arg == 2) return {900, 500, 912, 518};   // a character typed
  return {0, 0, kW, kH};
}

// Each picture's planes uploaded and its second level made, the pictures
// taking turns; 0 whole, 1 a dragged window's part, 2 a typed character's,
// 3 the planes' upload alone.
void BM_SecondLevelFromPlanes(benchmark::State& state) {
  auto dev = gpu::Device::request();
  if (!dev) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  gpu::Device device = *dev;
  (void)device.make_current();
  YuvConverter yuv = *YuvConverter::create(device);
  MipGenerator mips = *MipGenerator::create(device);
  // The preview's screen texture, as the compositor makes it.
  ScreenLayer layer;
  const gpu::TextureView write = *layer.converted_target(device, kW, kH);
  const gpu::MipTexture& screen = layer.texture();

  const std::vector<Picture> turns = pictures(part_of(state.range(0)));
  const TexelRect changed = *changed_texels(turns[0], turns[1]);
  std::optional<PartialConversion> before;
  std::uint64_t n = 0;
  auto step = [&] {
    const VideoFrame f = upload_view(turns[n++ % 2]);
    PartialConversion c = *yuv.upload(f, YuvParams::of(f), write);
    gpu::CommandEncoder enc = device.create_command_encoder("levels");
    if (state.range(0) != 3) {
      if (before && state.range(0) != 0) c.follow(*before, changed);
      (void)yuv.cover_levels(enc, c, screen, LevelSpan{1, 1}, mips);
    }
    (void)device.queue().submit(enc);
    (void)device.wait_idle();
    before = std::move(c);
  };
  step();
  step();
  double cpu = 0;
  for (auto _ : state) {
    const double t0 = process_seconds();
    step();
    cpu += process_seconds() - t0;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
}

// The comparison of two decoded 1080p pictures that finds the part: the
// same picture, a dragged window's part, a typed character's.
void BM_ChangedTexels(benchmark::State& state) {
  const std::vector<Picture> turns = pictures(state.range(0) == 0 ? TexelRect{} : part_of(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(changed_texels(turns[0], turns[1]));
}

BENCHMARK(BM_SecondLevelFromPlanes)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangedTexels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro::compositor::changed_levels
