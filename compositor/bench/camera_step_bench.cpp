// Scene frames at 1920 × 1080 with a camera bubble whose 1280 × 720 picture
// changes every frame (a camera at the frame rate), read back as bytes:
// (0) neutral camera settings, the anchor of the same run (no camera step);
// (1) exposure and contrast (the look pass alone); (2) clean-up, glow and a
// dimmed room with a matte (three passes, one of them the 25-tap clean-up).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "compositor/src/gpu/compositor.h"

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080, kCw = 1280, kCh = 720;

// Members are destroyed in reverse order, so the compositor goes before the device it was created
// from; keep `device` declared above `comp`.
struct Fixture {
  LoadedRecording rec;
  gpu::Device device;
  Compositor comp;
  Scene scene;
  std::vector<std::uint8_t> camera[2];
};

// Builds the fixture on the first call and hands the same one to every later call, since the
// benchmark body is entered several times. A failure is remembered too: `tried` stays set and `f`
// stays empty, so later calls return null at once instead of trying again.
Fixture* setup() {
  static std::unique_ptr<Fixture> f;
  static bool tried = false;
  if (tried) return f.get();
  tried = true;
  auto device = gpu::Device::request();
  if (!device) return nullptr;
  auto fx = std::make_unique<Fixture>();
  fx->device = std::move(*device);
  auto comp = Compositor::create(fx->device, kW, kH);
  if (!comp) return nullptr;
  fx->comp = std::move(*comp);
  LoadedRecording& rec = fx->rec;
  rec.duration_s = 60;
  rec.video_width = rec.input_width = kW;
  rec.video_height = rec.input_height = kH;
  rec.sessions.push_back({{}, 0, 60, 1});
  rec.session_ranges.push_back({0, 0, 60000});
  Project p;
  // Slices count in milliseconds and `duration_s` in seconds, so 60000 here spans the whole 60 s
  // recording.
  p.slices.push_back(Slice::source(0, 60000));
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  fx->scene = Scene::from_project(in, Style{});
  fx->scene.zoom_track.clear();
  fx->scene.camera = CameraTrack{};
  fx->scene.camera->picture_size = {kCw, kCh};
  fx->scene.camera->layout_spans.push_back({0, 60, CameraLayout::Bubble});

  std::vector<std::uint8_t> screen(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < screen.size(); i += 4) {
    // A left-to-right ramp in the first channel, evaluated left to right: column 960 gives 960 *
    // 255 / 1920 = 127.
    screen[i] = std::uint8_t(i / 4 % kW * 255 / kW), screen[i + 1] = 120, screen[i + 2] = 90, screen[i + 3] = 255;
  }
  if (!fx->comp.upload_screen_frame(BgraFrame{screen, kW, kH, kW * 4})) return nullptr;
  // The two pictures differ only in the first channel, whose pattern is shifted by 7 columns: at x
  // = 0 it is 60 in one and 67 in the other.
  for (int k = 0; k < 2; ++k) {
    std::vector<std::uint8_t>& c = fx->camera[k];
    c.resize(std::size_t(kCw) * kCh * 4);
    for (std::uint32_t y = 0; y < kCh; ++y) {
      for (std::uint32_t x = 0; x < kCw; ++x) {
        std::uint8_t* px = &c[(std::size_t(y) * kCw + x) * 4];
        px[0] = std::uint8_t(60 + (x + 7 * k) % 50), px[1] = std::uint8_t(90 + y % 40), px[2] = 140, px[3] = 255;
      }
    }
  }
  std::vector<std::uint8_t> matte(std::size_t(kCw) * kCh);
  for (std::uint32_t y = 0; y < kCh; ++y) {
    // Integer thirds of 1280 are 426 and 853, so columns 427 to 852 are the person and the rest is
    // room.
    for (std::uint32_t x = 0; x < kCw; ++x) matte[std::size_t(y) * kCw + x] = x > kCw / 3 && x < 2 * kCw / 3 ? 255 : 0;
  }
  if (!fx->comp.camera_layer().upload_matte(matte, kCw, kCh)) return nullptr;
  // Stored only once every step has succeeded, so a half-built fixture is never handed out.
  f = std::move(fx);
  return f.get();
}

void BM_CameraBubbleNewCameraFrames(benchmark::State& state) {
  Fixture* f = setup();
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  // A copy, because the fixture is shared: settings changed here would otherwise carry over into
  // the next argument's run.
  Scene scene = f->scene;
  CameraStyle& cs = scene.style.camera;
  // The cases add up: argument 2 also gets the exposure and contrast of argument 1.
  if (state.range(0) >= 1) {
    cs.adjust.exposure = 0.5f;
    cs.adjust.contrast = 0.2f;
  }
  if (state.range(0) >= 2) {
    cs.adjust.denoise = 0.5f;
    cs.adjust.glow = 0.4f;
    cs.background.choice = CameraBackground::Dim{0.6f};
  }
  int i = 0;
  auto frame = [&]() -> bool {
    // Alternating the pictures makes each upload differ from the one before; the scene time moves
    // with them, between 10 and 10.001 s.
    const int k = i++ % 2;
    if (!f->comp.camera_layer().upload_bgra(kCw, kCh, f->camera[k])) return false;
    auto bytes = f->comp.render_scene_to_bytes(scene, 10 + 0.001 * k);
    if (bytes) benchmark::DoNotOptimize(bytes->data());
    return bool(bytes);
  };
  // The first frame makes the caches and programs.
  if (!frame()) {
    state.SkipWithError("the first frame failed");
    return;
  }
  // Read after the warm-up frame, so `step_runs` covers the timed frames alone. It is a total over
  // all iterations, not a figure per frame.
  const std::uint64_t runs = f->comp.camera_layer().look().runs();
  for (auto _ : state) {
    if (!frame()) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
  state.counters["step_runs"] = double(f->comp.camera_layer().look().runs() - runs);
}

BENCHMARK(BM_CameraBubbleNewCameraFrames)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro::compositor
