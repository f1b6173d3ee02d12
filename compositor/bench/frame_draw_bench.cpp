// Whole scene frames at 1920 × 1080 through the compositor, from the scene
// to BGRA bytes: the frame's parameters, its caches, the composite pass, the
// overlays and readback. Compare with BM_Floor of the same run (a bare full-screen
// textured pass with readback at the same size).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "compositor/src/gpu/compositor.h"

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080;

struct Fixture {
  LoadedRecording rec;
  gpu::Device device;
  Compositor comp;
  Scene scene;
};

// A one-minute recording with the pointer moving to a click at 20 s, one
// zoom on it from 19.7 s to 26 s, a camera bubble and a caption.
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
  rec.video_width = rec.input_width = 1920;
  rec.video_height = rec.input_height = 1080;
  rec.sessions.push_back({{}, 0, 60, 1});
  rec.session_ranges.push_back({0, 0, 60000});
  for (int i = 0; i <= 120; ++i) rec.pointer.samples.push_back({i * 0.5, 200.0 + 10 * i, 300.0 + 4 * i});
  rec.pointer.presses.push_back({20, 600, 460});
  rec.pointer.releases.push_back(20.08);
  rec.pointer.sort();
  Project p;
  p.slices.push_back(Slice::source(0, 60000));
  // A points slide for 4 s after the recording.
  SlideItem points;
  points.id = 1;
  points.template_ = SlideTemplate::Points;
  points.title = "Three things";
  points.points = {"Record the screen", "Cut the pauses", "Share the demo"};
  // Then a title slide over the softened recording for 4 s.
  SlideItem over;
  over.id = 2;
  over.template_ = SlideTemplate::Title;
  over.title = "Over the recording";
  over.body = "Softened behind the words";
  over.backdrop = SlideBackdrop::Video;
  p.slides = {points, over};
  Slice slide;
  slide.slide = SlideRef{1, 4000, false};
  p.slices.push_back(slide);
  slide.slide = SlideRef{2, 4000, false};
  p.slices.push_back(slide);
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Style style;
  fx->scene = Scene::from_project(in, style);
  ZoomSegment z;
  z.fixed = true;
  z.target = {600.0 / 1920, 460.0 / 1080};
  z.start = 20;
  z.end = 26;
  z.level = 2;
  fx->scene.zoom_track = {z};
  fx->scene.camera = CameraTrack{};
  fx->scene.camera->picture_size = {1280, 720};
  fx->scene.camera->layout_spans.push_back({40, 60, CameraLayout::Bubble});
  fx->scene.camera->layout_spans.push_back({0, 40, CameraLayout::Hidden});
  // Overlays: a callout card from 12 s to 18 s with a shortcut pressed at
  // 13.8 s, and the magnifier from 30 s to 36 s.
  PlacedCallout callout;
  callout.callout.id = 1;
  callout.callout.text = "Open the settings";
  callout.callout.look = CalloutLook::Label;
  callout.callout.click_ms = 12000;
  callout.callout.point = {0.3, 0.4};
  callout.start = 12;
  callout.end = 18;
  callout.look = CalloutLook::Label;
  PlacedCallouts callouts;
  if (fx->scene.callouts) callouts = *fx->scene.callouts;
  callouts.callouts = {callout};
  fx->scene.callouts = callouts;
  KeyPress save;
  save.characters = "s";
  save.time_ms = 13800;
  save.key_code = 1;
  save.modifiers = {"command"};
  fx->scene.key_presses = {PlacedKeyPress{save, 13.8}};
  fx->scene.style.overlays.shortcuts.enabled = true;
  fx->scene.magnifiers.push_back(PlacedMagnifier{30, 36, 2, 0.15});
  fx->scene.captions.push_back(CaptionCue{{{"Open", 40000, 41000}, {"the", 41000, 42000}, {"settings", 42000, 50000}}, std::nullopt, false, false});

  std::vector<std::uint8_t> screen(std::size_t(kW) * kH * 4);
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint8_t* px = &screen[(std::size_t(y) * kW + x) * 4];
      px[0] = std::uint8_t(x * 255 / kW);
      px[1] = std::uint8_t(y * 255 / kH);
      px[2] = std::uint8_t(((x / 32 + y / 32) % 2) * 200);
      px[3] = 255;
    }
  }
  if (!fx->comp.upload_screen_frame(BgraFrame{screen, kW, kH, kW * 4})) return nullptr;
  std::vector<std::uint8_t> camera(1280 * 720 * 4, 128);
  if (!fx->comp.camera_layer().upload_bgra(1280, 720, camera)) return nullptr;
  fx->comp.set_motion_blur_samples(style.motion_blur.export_samples);
  f = std::move(fx);
  return f.get();
}

void draw_at(benchmark::State& state, double t) {
  Fixture* f = setup();
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  // The first frame makes the caches (background, pointer shapes, fonts).
  if (!f->comp.render_scene_to_bytes(f->scene, t)) {
    state.SkipWithError("the first frame failed");
    return;
  }
  // Alternating times a frame apart at 1000 fps: the frame key differs, so
  // every frame is drawn.
  int i = 0;
  for (auto _ : state) {
    auto bytes = f->comp.render_scene_to_bytes(f->scene, t + 0.001 * (i++ % 2));
    if (!bytes) {
      state.SkipWithError(bytes.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(bytes->data());
  }
}

// (a) a still frame of the default style; (b) during the zoom with motion
// blur; (c) with the camera bubble and a caption.
void BM_SceneDrawStill(benchmark::State& state) { draw_at(state, 10); }
void BM_SceneDrawZoomMotionBlur(benchmark::State& state) { draw_at(state, 20.15); }
void BM_SceneDrawCameraCaption(benchmark::State& state) { draw_at(state, 43); }
// (d) a callout card and the keys on screen; (e) the magnifier lens.
void BM_SceneDrawCalloutKeys(benchmark::State& state) { draw_at(state, 14); }
void BM_SceneDrawLens(benchmark::State& state) { draw_at(state, 33); }
// (f) a slide in the screen's place with every point in (a still slide,
// before the ending: its screen picture is kept, as for (a)); (g) the same
// slide while its second point comes in.
void BM_SceneDrawSlideStill(benchmark::State& state) { draw_at(state, 63.0); }
void BM_SceneDrawSlideReveal(benchmark::State& state) { draw_at(state, 61.6); }
// (h) a still slide over the recording: its layer is composed every frame.
void BM_SceneDrawSlideBackdrop(benchmark::State& state) { draw_at(state, 66.5); }

// The processor's side of a frame alone (its parameters, caches and keys,
// no pass): at a still recording frame (0) and at a still slide (1), where
// the slide layer only checks its keys.
void BM_FramePrepare(benchmark::State& state) {
  Fixture* f = setup();
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  const double t = state.range(0) ? 63.0 : 10.0;
  if (!f->comp.render_scene_to_bytes(f->scene, t)) {
    state.SkipWithError("the first frame failed");
    return;
  }
  for (auto _ : state) {
    auto blocks = f->comp.prepare_frame(f->scene, t);
    if (!blocks) {
      state.SkipWithError(blocks.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(blocks->u);
  }
}

// The description of a frame alone (what the frame asks of the scene, the
// overlays and masks among it), at the same times and at a zoom with
// motion blur (2): no GPU work.
void BM_FrameDescribe(benchmark::State& state) {
  Fixture* f = setup();
  if (!f) {
    state.SkipWithError("EGL cannot start");
    return;
  }
  const double t = state.range(0) == 2 ? 20.15 : state.range(0) ? 63.0 : 10.0;
  for (auto _ : state) {
    FrameDescription d = f->comp.describe(f->scene, t);
    benchmark::DoNotOptimize(d.pointer);
  }
}

BENCHMARK(BM_SceneDrawStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawZoomMotionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawCameraCaption)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawCalloutKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawLens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawSlideStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawSlideReveal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDrawSlideBackdrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramePrepare)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameDescribe)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro::compositor
