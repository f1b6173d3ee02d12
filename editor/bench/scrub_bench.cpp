// Dragging the playhead along the ruler over the one-hour 1080p project in
// an editor window of 1920×1080 (needs a display: run it under Xvfb), the
// preview drawn on its worker into textures shared with the window, as the
// program draws it. One drag a run: pressed on the ruler at a tenth of the
// recording, moved on every frame at 60 frames a second to nine tenths over
// four seconds, released. Each frame is what the window's loop does: input,
// the editor's logic and frame, and the present. Argument 1: the preview
// drawn apart from the window and its frames handed over as pixels, as the
// program has it where the window is drawn on the processor.
//
// Counters, per frame of the drag: `ui_cpu_ms` the window thread's processor
// time, `ui_wall_ms` its wall time from input to present (the stage may wait
// for the seek's own frame), `build_cpu_ms` and `present_cpu_ms` the
// processor time split at the end of the editor's frame, `shown` the share
// of frames whose stage showed the time it asked for, `pictures_put` the
// share whose preview went to the display from the pixels its worker read
// (neither drawn nor read back on the window's thread). Anchor, in the same
// run: `player_seek_ms` the player's own seek over the same project at the
// stage's size (a new time drawn into a texture and finished by the GPU, as
// `BM_PlayerSeekAnchor` measures it). Figures are medians over the frames of
// each drag, then over three drags. Goal: `ui_cpu_ms` at most 2.
//
// Measured on 3 pinned cores of a shared 15-core machine, the window as it
// was and as it is run in turn, three pairs a sitting, argument 0 (the old
// window has no argument 1). At load 9: `ui_cpu_ms` 2.58 / 1.83, 2.55 /
// 1.72, 2.54 / 1.73 (medians 2.55 and 1.73; present 1.57 → 0.85, build 0.97
// → 0.86). At load 20 falling to 2: 3.86 / 2.63, 3.30 / 2.40, 2.87 / 1.83
// (medians 3.30 and 2.40): the goal holds on a machine not loaded past its
// cores, about 0.7 of the old time either way. `pictures_put` 0.996 (every
// frame of the drag but the first); `player_seek_ms` 27–43 in both. The
// stage waits for each seek's own frame, so `ui_wall_ms` follows the seek
// (53–80 → 31–48 ms: the window's draws no longer compete with the seek's
// for the cores). Argument 1, new only, beside argument 0 in one run at load
// 20: 2.46 against 2.25. At low load on another day: argument 0 1.69,
// argument 1 2.03 (present 0.86 and 1.08). Once the window uploads the
// lent pixels only when a frame samples them, a sitting on a slower day
// (`player_seek_ms` 52–60 against 19–22): argument 0 3.20, 3.09, 3.16
// (median 3.16), argument 1 3.14, 2.93, 3.17 (median 3.14): the program's
// road costs no more than the share group's. Once the background gallery's
// tiles are pictures (they were meshes of coloured vertices, over half of
// the frame's triangles) and the damage finds the triangles' boxes without
// branches, the build before and after in three pairs (`player_seek_ms`
// 36–45): argument 0 1.87 / 1.48, 1.82 / 1.41, 1.80 / 1.46 (medians 1.82
// and 1.46), argument 1 1.92 / 1.52, 1.77 / 1.46, 1.98 / 1.47 (medians
// 1.92 and 1.47); the present 1.0 → 0.67, the build 0.80 → 0.76.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "compositor/src/playback/player.h"
#include "editor/bench/editor_window.h"
#include "editor/bench/hour_recording.h"
#include "editor/src/frame/frame.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/opening.h"
#include "editor/src/stage/preview.h"
#include "editor/src/stage/stage.h"
#include "editor/src/timeline/view.h"
#include "gpu/src/gpu.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::scrub_bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr ui_kit::Vec2 kWindow{1920, 1080};
constexpr int kDragFrames = 240;

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The player's seek at the stage's size over the same project: a new time
// each call, drawn and finished.
Result<double> player_seek_ms(const std::filesystem::path& folder, preview::PixelSize size, int seeks) {
  PV_TRY_ASSIGN(auto opened, EditorState::open(folder));
  preview::PreviewSlot slot;
  slot.synchronous = true;
  auto built = preview::start_build(slot, opened, size.width, size.height);
  if (!built || !built->made) return fail("no preview");
  std::shared_ptr<preview::FrameSource> source = std::exchange((*built->made)->source, nullptr);
  gpu::Device device = source->device;
  PV_TRY(device.make_current());
  player::Player p(std::move(source->scene), std::move(source->sources));
  PV_TRY_ASSIGN(auto target, gpu::create_texture(device, "preview", size.width, size.height,
                                                 gpu::TextureFormat::Bgra8UnormSrgb,
                                                 gpu::texture_usage::kRenderAttachment |
                                                     gpu::texture_usage::kTextureBinding));
  const double length_s = opened.length_ms() / 1000;
  std::vector<double> times;
  for (int i = 1; i <= seeks; ++i) {
    // Where the drag goes: a tenth to nine tenths, one step a call.
    const double t = length_s * (0.1 + 0.8 * double(i) / seeks);
    const auto t0 = Clock::now();
    PV_TRY(p.render(t, target.view, 5s));
    if (!device.wait_idle()) return fail("waiting for the GPU failed");
    times.push_back(ms(Clock::now() - t0));
  }
  device.let_go();
  return median(times);
}

struct Drag {
  double ui_cpu_ms = 0, ui_wall_ms = 0, build_cpu_ms = 0, present_cpu_ms = 0, shown = 0, pictures_put = 0;
  preview::PixelSize stage;
};

Result<Drag> drag_playhead(const std::filesystem::path& folder, bool shared) {
  ui_kit::Host host;
  ui_kit::install(host);
  PV_TRY_ASSIGN(auto window, bench::open_editor_window(host, "Scrub bench", kWindow, shared));
  Editor e{EditorOptions{}};
  e.prefs.autosave = false;
  ui_kit::Vec2 pointer{-1e6f, -1e6f};
  bool down = false;
  double build_cpu = 0, present_cpu = 0, wall = 0;
  auto frame = [&] {
    const auto w0 = Clock::now();
    const double c0 = thread_cpu_ms();
    ui_kit::FrameInput in = window->poll(0);
    in.screen = kWindow;
    in.pointer = pointer;
    in.primary_down = down;
    ui::editor_logic(e, host);
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(e, ui, ui::WindowFrame{std::nullopt, true, std::nullopt});
    host.end_frame();
    const double c1 = thread_cpu_ms();
    window->present(ui::editor_clear_color(true));
    const double c2 = thread_cpu_ms();
    build_cpu = c1 - c0;
    present_cpu = c2 - c1;
    wall = ms(Clock::now() - w0);
  };
  frame();  // the home screen
  // In the editor the program bakes the faces it meets on a thread of its own.
  host.bake_fonts_in_background([] { ui_kit::Window::wake(); });
  session::open_path(e, folder);
  auto shown_now = [&] {
    return e.stage && e.stage->slot && e.stage->slot->last_rendered &&
           e.stage->slot->render_state == preview::RenderState::Shown &&
           e.stage->slot->last_rendered->t_ms == e.project->playhead_ms;
  };
  // The preview's first picture, then two seconds for the timeline's
  // pictures and the faces to come in.
  const auto ready_by = Clock::now() + 30s;
  while (!shown_now() && Clock::now() < ready_by) {
    frame();
    std::this_thread::sleep_for(5ms);
  }
  if (!shown_now()) return fail("the preview showed no picture");
  for (auto until = Clock::now() + 2s; Clock::now() < until;) {
    frame();
    std::this_thread::sleep_for(16ms);
  }
  if (!e.timeline) return fail("no timeline");
  const double length = e.project->length_ms();
  const float y = e.timeline->ruler_rect.center().y;
  auto x_at = [&](double fraction) { return float(e.timeline->vp.x_of(length * fraction)); };

  Drag out;
  out.stage = e.stage->slot->texture.size;
  std::vector<double> cpu, walls, builds, presents;
  int shown = 0;
  const std::uint64_t puts_before = window->picture_puts();
  pointer = {x_at(0.1), y};
  frame();
  down = true;
  auto next = Clock::now();
  for (int i = 0; i <= kDragFrames; ++i) {
    pointer = {x_at(0.1 + 0.8 * double(i) / kDragFrames), y};
    frame();
    cpu.push_back(build_cpu + present_cpu);
    builds.push_back(build_cpu);
    presents.push_back(present_cpu);
    walls.push_back(wall);
    if (shown_now()) ++shown;
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  down = false;
  frame();
  out.ui_cpu_ms = median(cpu);
  out.build_cpu_ms = median(builds);
  out.present_cpu_ms = median(presents);
  out.ui_wall_ms = median(walls);
  out.shown = double(shown) / double(kDragFrames + 1);
  out.pictures_put = double(window->picture_puts() - puts_before) / double(kDragFrames + 1);
  return out;
}

void BM_ScrubHourProject(benchmark::State& st) {
  if (!std::getenv("DISPLAY")) return st.SkipWithError("no display");
  const auto folder = bench::hour_recording();
  if (!folder) return st.SkipWithError("the recording could not be written");
  std::vector<double> cpu, wall, build, present, shown, put, anchor;
  for (auto _ : st) {
    auto d = drag_playhead(*folder, st.range(0) == 0);
    if (!d) return st.SkipWithError(d.error().to_string().c_str());
    auto a = player_seek_ms(*folder, d->stage, 30);
    if (!a) return st.SkipWithError(a.error().to_string().c_str());
    cpu.push_back(d->ui_cpu_ms);
    wall.push_back(d->ui_wall_ms);
    build.push_back(d->build_cpu_ms);
    present.push_back(d->present_cpu_ms);
    shown.push_back(d->shown);
    put.push_back(d->pictures_put);
    anchor.push_back(*a);
  }
  st.counters["ui_cpu_ms"] = median(cpu);
  st.counters["ui_wall_ms"] = median(wall);
  st.counters["build_cpu_ms"] = median(build);
  st.counters["present_cpu_ms"] = median(present);
  st.counters["shown"] = median(shown);
  st.counters["pictures_put"] = median(put);
  st.counters["player_seek_ms"] = median(anchor);
}
BENCHMARK(BM_ScrubHourProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace palvoro::scrub_bench
