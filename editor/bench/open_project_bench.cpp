// From a click on a project's card to the editor's first frame showing the
// preview picture, with the one-hour 1080p project of the memory benchmark.
// The card's click opens the project the way the home screen's Open does
// (`session::open_path`); headless editor frames of 1920×1080 then run, as
// the window's loop would, until the stage has drawn its first picture. As
// in the program, the editor bakes the faces it meets on a thread of its own.
//
// Anchor, in the same run: the player's own start-up over the same project
// at the stage's size (sources opened, the first picture decoded, the
// warm-up frame and the first frame drawn into a stage texture and finished
// by the GPU), as the playback benchmark measures it. One open before the
// pairs finds that size and compiles the programs both share. Counters are
// medians of the three pairs; `ui_thread_ms` is the window thread's own time
// from the click to the picture. Goal: the click within the anchor's +
// 300 ms.
//
// Measured on 4 pinned cores of a shared 15-core machine at load 16–24:
// over the anchor 94, 120, 108, 41 and 188 ms in five runs (click 296–583
// ms, anchor 212–500 ms at 1152×648). The same run with the index and the
// thumbnails as they were: click 954 and 834 ms. `BM_IndexHourRecording`:
// 31–34 ms (815 ms before its sample list grew geometrically).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "compositor/src/frames/recording_index.h"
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

struct ClickedOpen {
  double ms = 0;          // from the click to the frame that shows the preview's picture
  double ui_ms = 0;       // the window thread's own time in those frames
  int frames = 0;
  preview::PixelSize stage;
};

// A card's Open on the home screen of a fresh window, then editor frames
// until the stage shows its first picture.
Result<ClickedOpen> open_by_click(const fs::path& folder) {
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = {1920, 1080};
  Editor e{EditorOptions{}};
  e.prefs.autosave = false;
  ClickedOpen out;
  auto frame = [&] {
    const auto f0 = Clock::now();
    bench::headless_editor_frame(e, host, in);
    out.ui_ms += ms(Clock::now() - f0);
  };
  frame();  // the home screen
  // In the editor the program bakes the faces it meets on a thread of its
  // own (its wake ends the loop's wait; this loop does not wait).
  host.bake_fonts_in_background([] {});
  out.ui_ms = 0;
  const auto t0 = Clock::now();
  const auto c0 = Clock::now();
  session::open_path(e, folder);
  out.ui_ms += ms(Clock::now() - c0);
  auto shown = [&] { return e.stage && e.stage->slot && e.stage->slot->last_rendered.has_value(); };
  // The window's loop sleeps until woken; a short pause between frames
  // stands for that here (the wait for the preview's builder).
  for (; out.frames < 2000 && !shown(); ++out.frames) {
    frame();
    if (!shown()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!shown()) return fail("the preview showed no picture");
  out.ms = ms(Clock::now() - t0);
  out.stage = e.stage->slot->texture.size;
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_CardClickToFirstPreviewFrame(benchmark::State& st) {
  const auto folder = bench::hour_recording();
  if (!folder) return st.SkipWithError("the recording could not be written");
  // One open before the pairs: it finds the stage's size for the anchor and
  // compiles the programs both sides share, as any earlier preview had.
  auto first = open_by_click(*folder);
  if (!first) return st.SkipWithError(first.error().to_string().c_str());
  const preview::PixelSize stage = first->stage;
  std::vector<double> anchor, click, over, ui, frames;
  for (auto _ : st) {
    auto a = player_start_up_ms(*folder, stage.width, stage.height);
    if (!a) return st.SkipWithError(a.error().to_string().c_str());
    auto c = open_by_click(*folder);
    if (!c) return st.SkipWithError(c.error().to_string().c_str());
    anchor.push_back(*a);
    click.push_back(c->ms);
    over.push_back(c->ms - *a);
    ui.push_back(c->ui_ms);
    frames.push_back(c->frames);
  }
  // Medians of the pairs.
  st.counters["player_start_up_ms"] = median(anchor);
  st.counters["click_to_first_frame_ms"] = median(click);
  st.counters["over_anchor_ms"] = median(over);
  st.counters["ui_thread_ms"] = median(ui);
  st.counters["frames"] = median(frames);
  st.counters["stage_width"] = stage.width;
}
BENCHMARK(BM_CardClickToFirstPreviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The index of the hour recording's 3,600 segment files, made afresh: the
// one piece of the open that grows with the recording's length.
void BM_IndexHourRecording(benchmark::State& st) {
  const auto folder = bench::hour_recording();
  if (!folder) return st.SkipWithError("the recording could not be written");
  for (auto _ : st) {
    auto index = mp4::index_recording(*folder / "session-0");
    if (!index) return st.SkipWithError(index.error().to_string().c_str());
    st.counters["samples"] = double(index->samples.size());
  }
}
BENCHMARK(BM_IndexHourRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
