// From a click on a project's card to the editor's first frame showing the
// preview picture, with the one-hour 1080p project of the memory benchmark.
// The card's click opens the project the way the home screen's Open does
// (`session::open_path`); headless editor frames of 1920×1080 then run, as
// the window's loop would, until the stage has drawn its first picture.
//
// Anchor, in the same run: the player's own start-up over the same project
// (sources opened, the first picture decoded, the warm-up frame and the first
// frame drawn into a stage texture and finished by the GPU), as the
// playback benchmark measures it. Goal: the click's time within the
// anchor's + 300 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "compositor/src/gpu/compositor.h"
#include "compositor/src/playback/player.h"
#include "editor/bench/hour_recording.h"
#include "editor/src/frame/drops.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/stage/preview.h"
#include "editor/src/stage/stage.h"
#include "gpu/src/gpu.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/session/opening.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The player's start-up over the project's scene at the stage's size.
Result<double> player_start_up_ms(const fs::path& folder, std::uint32_t w, std::uint32_t h) {
  PV_TRY_ASSIGN(auto device, gpu::Device::request());
  PV_TRY(device.make_current());
  PV_TRY_ASSIGN(auto opened, EditorState::open(folder));
  Scene scene = opened.build_scene_at(w, h);
  PV_TRY_ASSIGN(auto stage, gpu::create_texture(device, "stage", w, h, gpu::TextureFormat::Bgra8UnormSrgb,
                                                gpu::texture_usage::kRenderAttachment |
                                                    gpu::texture_usage::kTextureBinding));
  PV_TRY_ASSIGN(auto c, compositor::Compositor::create(device, w, h));
  const auto t0 = Clock::now();
  PV_TRY_ASSIGN(auto sources,
                player::PlayerSources::open(scene, std::make_unique<compositor::Compositor>(std::move(c))));
  sources.screen->request(scene.source_time_at(0), false);
  (void)sources.screen->wait_frame(scene.source_time_at(0), std::chrono::seconds(2));
  PV_TRY(sources.warm_up(scene, 0, std::chrono::seconds(2)));
  player::Player p(std::move(scene), std::move(sources));
  PV_TRY(p.render(0, stage.view, std::chrono::seconds(2)));
  if (!device.wait_idle()) return fail("waiting for the GPU failed");
  return ms(Clock::now() - t0);
}

void BM_CardClickToFirstPreviewFrame(benchmark::State& st) {
  const auto folder = bench::hour_recording();
  if (!folder) return st.SkipWithError("the recording could not be written");
  double anchor = 0, click = 0, frames = 0;
  for (auto _ : st) {
    auto a = player_start_up_ms(*folder, 960, 540);
    if (!a) return st.SkipWithError(a.error().to_string().c_str());
    anchor += *a;

    ui_kit::Host host;
    ui_kit::install(host);
    ui_kit::FrameInput in;
    in.screen = {1920, 1080};
    Editor e{EditorOptions{}};
    e.prefs.autosave = false;
    auto frame = [&] { bench::headless_editor_frame(e, host, in); };
    frame();  // the home screen
    const auto t0 = Clock::now();
    session::open_path(e, *folder);
    int n = 0;
    auto shown = [&] { return e.stage && e.stage->slot && e.stage->slot->last_rendered.has_value(); };
    // The window's loop sleeps until woken; a short pause between frames
    // stands for that here (the wait for the preview's builder).
    for (; n < 2000 && !shown(); ++n) {
      frame();
      if (!shown()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!shown()) return st.SkipWithError("the preview showed no picture");
    click += ms(Clock::now() - t0);
    frames += n;
  }
  const double iterations = double(st.iterations());
  st.counters["player_start_up_ms"] = anchor / iterations;
  st.counters["click_to_first_frame_ms"] = click / iterations;
  st.counters["over_anchor_ms"] = (click - anchor) / iterations;
  st.counters["frames"] = frames / iterations;
}
BENCHMARK(BM_CardClickToFirstPreviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace palvoro
