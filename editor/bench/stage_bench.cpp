// Scrubbing the stage: a 1080p30 recording previewed at 960×540 while paused,
// a new playhead every iteration. The anchor is the player's own seek into a
// texture of that size, in the same run. The stage is measured on both
// roads to the window: drawn into a texture of the window's share group
// (needs a display) and read back and handed over as pixels. Counters:
// `render_ms` the render itself (with the readback on that road),
// `stage_ms` the rest of the stage's frame, `present_ms` the window's
// present (the upload, or the wait on the fence, and the draw).
#include <benchmark/benchmark.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "base/testing/testing.h"
#include "editor/bench/editor_window.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/frame/hosted_bodies.h"

namespace palvoro {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30, kFrames = 150;

struct Fixture {
  test::TempDir dir{"stage-bench"};
  std::optional<EditorState> state;

  Fixture() {
    auto scene = test::write_scene_recording(dir.path(), kW, kH, kFps, kFrames);
    if (!scene) return;
    auto opened = EditorState::open(dir.path());
    if (!opened) return;
    state.emplace(std::move(*opened));
    state->style.width = kW;
    state->style.height = kH;
    state->style.fps = kFps;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Times spread over the recording, never two alike in a row.
double seek_time(std::int64_t i) { return double((i * 37) % (kFrames - 1)) / kFps; }

void BM_PlayerSeekAnchor(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.state) return state.SkipWithError("no recording");
  preview::PreviewSlot slot;
  slot.synchronous = true;
  auto built = preview::start_build(slot, *f.state, 960, 540);
  if (!built || !built->made) return state.SkipWithError("no preview");
  std::shared_ptr<preview::FrameSource> source = std::exchange((*built->made)->source, nullptr);
  gpu::Device device = source->device;
  (void)device.make_current();
  player::Player p(std::move(source->scene), std::move(source->sources));
  auto target = gpu::create_texture(device, "preview", 960, 540, gpu::TextureFormat::Bgra8UnormSrgb,
                                    gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
  if (!target) return state.SkipWithError("no texture");
  std::int64_t i = 0;
  for (auto _ : state) {
    auto r = p.render(seek_time(++i), target->view, 5s);
    if (!r) return state.SkipWithError(r.error().to_string().c_str());
    (void)device.wait_idle();
  }
}
BENCHMARK(BM_PlayerSeekAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Arg 0: read back and uploaded; arg 1: shared with the window.
void BM_StageSeek(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.state) return state.SkipWithError("no recording");
  const bool shared = state.range(0) == 1;
  ui_kit::Host host;
  ui_kit::install(host);
  std::unique_ptr<ui_kit::Window> window;
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  // The stage is 960 × 540 points of image in a window of its size.
  auto opened = ui_kit::Window::open(host, "Stage bench", {1008, 658});
  if (!opened) return state.SkipWithError(opened.error().to_string().c_str());
  window = std::move(*opened);
  preview::PreviewSlot slot;
  slot.synchronous = true;
  if (shared) {
    auto [display, context] = window->egl_share_group();
    if (!display) return state.SkipWithError("the window has no EGL context");
    slot.gpu = preview::PreviewGpu::sharing({display, context});
  }
  stage::StageState stage_state;
  editor::Quality quality = editor::Quality::Full;
  bool place_zoom = false;
  std::int64_t i = 0;
  double render_s = 0, draw_s = 0, present_s = 0;
  double last_draw = 0, last_present = 0;
  auto frame = [&](double t_ms) {
    f.state->playhead_ms = t_ms;
    ui_kit::FrameInput in = window->poll();
    in.screen = {1008, 658};
    const auto start = std::chrono::steady_clock::now();
    ui_kit::Ui ui = host.begin_frame(in);
    stage::StageInput si;
    const HostedBodies hosted = frame::hosted_bodies();
    si.hosted = &hosted;
    si.preview = &slot;
    si.editor = &*f.state;
    si.quality = &quality;
    si.place_zoom = &place_zoom;
    (void)stage::draw_stage(stage_state, ui, ui_kit::Rect::from_size({0, 0}, {1008, 658}), si);
    host.end_frame();
    const auto drawn = std::chrono::steady_clock::now();
    window->present(ui_kit::Color::rgb(0));
    const auto end = std::chrono::steady_clock::now();
    last_draw = std::chrono::duration<double>(drawn - start).count();
    last_present = std::chrono::duration<double>(end - drawn).count();
    return std::chrono::duration<double>(end - start).count();
  };
  frame(0);  // the build
  if (!slot.player) return state.SkipWithError("no preview player");
  // Presenting waits for no display refresh here.
  glfwMakeContextCurrent(window->handle());
  glfwSwapInterval(0);
  for (auto _ : state) {
    (void)frame(seek_time(++i) * 1000);
    render_s += slot.last_render_s;
    draw_s += last_draw - slot.last_render_s;
    present_s += last_present;
  }
  const double n = double(state.iterations());
  state.counters["render_ms"] = benchmark::Counter(render_s * 1000 / n);
  state.counters["stage_ms"] = benchmark::Counter(draw_s * 1000 / n);    // the stage's frame beyond the render
  state.counters["present_ms"] = benchmark::Counter(present_s * 1000 / n);
  state.counters["texture"] = benchmark::Counter(double(slot.texture.size.width));
}
BENCHMARK(BM_StageSeek)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Ten seconds of the 1080p30 recording played inside the editor window,
// the whole editor drawn around a 960×540 stage, the preview drawn on its
// worker into textures shared with the window. Counters: `requested` the
// frames the stage asked the worker for, `missed` those that never reached
// the window (no picture in time, or overtaken by a newer one), `shown` the
// rest, `fps` the editor frames a second, `dropped` the recording's frames
// of the stretch played that no editor frame showed.
void BM_EditorPlayback10s(benchmark::State& state) {
  test::TempDir dir{"editor-playback-bench"};
  if (!test::write_scene_recording(dir.path(), kW, kH, kFps, 300)) return state.SkipWithError("no recording");
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  ui_kit::Host host;
  ui_kit::install(host);
  constexpr ui_kit::Vec2 kScreen{1400, 900};
  auto window = bench::open_editor_window(host, "Editor playback bench", kScreen);
  if (!window) return state.SkipWithError(window.error().to_string().c_str());
  double requested = 0, missed = 0, frames = 0, seconds = 0, played_ms = 0;
  double build_s = 0, present_s = 0, render_s = 0, rendered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Editor editor{EditorOptions{}};
    auto opened = EditorState::open(dir.path());
    if (!opened) return state.SkipWithError(opened.error().to_string().c_str());
    editor.project.emplace(std::move(*opened));
    editor.project->style.width = kW;
    editor.project->style.height = kH;
    editor.project->style.fps = kFps;
    editor.prefs.autosave = false;
    std::optional<preview::RenderRequest> last_shown;
    auto frame = [&] {
      const auto t0 = std::chrono::steady_clock::now();
      ui_kit::FrameInput in = (*window)->poll(0);
      in.screen = kScreen;
      ui_kit::Ui ui = host.begin_frame(in);
      ui::draw_editor(editor, ui, ui::WindowFrame{std::nullopt, true, std::nullopt});
      host.end_frame();
      const auto t1 = std::chrono::steady_clock::now();
      (*window)->present(ui::editor_clear_color(true));
      const auto t2 = std::chrono::steady_clock::now();
      if (editor.playing) {
        build_s += std::chrono::duration<double>(t1 - t0).count();
        present_s += std::chrono::duration<double>(t2 - t1).count();
        // Each frame that reached the stage: its draw on the worker.
        if (editor.stage && editor.stage->slot && editor.stage->slot->last_rendered != last_shown) {
          last_shown = editor.stage->slot->last_rendered;
          render_s += editor.stage->slot->last_render_s;
          ++rendered;
        }
      }
    };
    // The first build, then play from the start.
    const auto ready_by = std::chrono::steady_clock::now() + 20s;
    while (!(editor.stage && editor.stage->slot && editor.stage->slot->player) && std::chrono::steady_clock::now() < ready_by)
      frame();
    if (!(editor.stage && editor.stage->slot && editor.stage->slot->player)) return state.SkipWithError("no preview player");
    for (int i = 0; i < 5; ++i) frame();
    const std::uint64_t r0 = editor.stage->slot->frames_requested, m0 = editor.stage->slot->frames_missed;
    const double from_ms = editor.project->playhead_ms;
    state.ResumeTiming();
    editor.playing = true;
    const auto start = std::chrono::steady_clock::now();
    double n = 0;
    while (editor.playing && editor.project->playhead_ms < 9900 && std::chrono::steady_clock::now() - start < 40s) {
      frame();
      ++n;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    requested += double(editor.stage->slot->frames_requested - r0);
    missed += double(editor.stage->slot->frames_missed - m0);
    frames += n;
    seconds += took;
    played_ms += editor.project->playhead_ms - from_ms;
    editor.playing = false;
    frame();
    state.ResumeTiming();
  }
  const double it = double(state.iterations());
  state.counters["requested"] = benchmark::Counter(requested / it);
  state.counters["missed"] = benchmark::Counter(missed / it);
  state.counters["shown"] = benchmark::Counter((requested - missed) / it);
  state.counters["fps"] = benchmark::Counter(seconds > 0 ? frames / seconds : 0);
  // Video frames of the played stretch that never reached the window.
  state.counters["dropped"] = benchmark::Counter(std::max(played_ms / 1000 * kFps - (requested - missed), 0.0) / it);
  // Where a playing frame's time goes, in ms an editor frame on the UI
  // thread: the editor built and tessellated (the stage only takes the
  // worker's newest frame and asks for the next), and the window's drawing
  // and swap; `render_ms` the worker's draw of a frame shown, until the GPU
  // finished it, beside the UI thread.
  if (frames > 0) {
    state.counters["build_ms"] = build_s * 1000 / frames;
    state.counters["present_ms"] = present_s * 1000 / frames;
  }
  if (rendered > 0) state.counters["render_ms"] = render_s * 1000 / rendered;
}
BENCHMARK(BM_EditorPlayback10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace palvoro
