// Exporting from the export sheet: a 5-second 1080p30 recording exported
// to a 1080p30 H.264 MP4 through the sheet's run (the thread "export", the
// camera step, staged files, progress over the channel, the commit), and,
// as the anchor in the same run, through `export_scene_video` on the same
// scene at the same bit rate. Goal: the sheet's road within 1.05× of the
// anchor's wall time.
//
// The UI thread's own time per editor frame is measured twice: with the
// progress sheet open while an export runs, and with no export (the anchor).
// Goal: within 1 ms of each other. The first frame of the sheet on a GIF,
// whose size estimate needs the recorded screen measured, is held to the
// same anchor.
#include <benchmark/benchmark.h>

#include <chrono>

#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/scene.h"
#include "editor/bench/bench_project.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::export_sheet_bench {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30, kFrames = 150;

bench::SharedProject& fixture() {
  static bench::SharedProject f("export-sheet-bench", kW, kH, kFps, kFrames);
  return f;
}

exporting::ExportSettings settings() {
  exporting::ExportSettings s;
  s.height = kH;
  s.fps = kFps;
  s.audio = false;
  return s.normalized();
}

// An editor holding the fixture's project for one run.
struct Rig {
  Editor editor{EditorOptions{}};
  bench::Lent lent{fixture(), editor};
  ui_kit::Host host;
  ui::WindowFrame window;
  double t = 0;
  bench::Wakes wakes;

  Rig() {
    ui_kit::install(host);
    editor.panels.stage = [](Editor&, ui_kit::Ui&) {};
    auto& x = sheets::sheets_of(editor).exporting;
    x.mp4 = settings();
    x.wake = wakes.waker();
  }
  // One frame; the processor time the UI thread spent in it, in ms (its
  // own time: the export's threads compete for the cores meanwhile).
  double frame() {
    ui_kit::FrameInput in;
    in.time = t += 1.0 / 60;
    in.screen = {1280, 800};
    const double start = bench::thread_ms();
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(editor, ui, window);
    host.end_frame();
    return bench::thread_ms() - start;
  }
};

void clear_outputs() { bench::clear_movies(fixture().dir.path()); }

void BM_SheetExport(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  double ui_ms = 0;
  std::uint64_t ui_frames = 0;
  for (auto _ : state) {
    Rig rig;
    auto& x = sheets::sheets_of(rig.editor).exporting;
    export_sheet::open(x, *rig.editor.project, false);
    export_sheet::start_export(x, rig.editor, false, true);
    while (x.busy()) {
      const std::uint64_t seen = rig.wakes.seen();
      ui_ms += rig.frame();
      ++ui_frames;
      if (x.busy()) rig.wakes.wait_past(seen);
    }
    if (!std::holds_alternative<export_sheet::DoneRecord>(x.phase)) state.SkipWithError("the export failed");
    state.PauseTiming();
    clear_outputs();
    state.ResumeTiming();
  }
  state.counters["ui_ms_per_frame"] = ui_frames ? ui_ms / double(ui_frames) : 0;
  state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SceneExportAnchor(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  bench::export_anchor(state, *fixture().state, fixture().dir.path(), settings(), kFrames);
}

// The editor's frame with no export, the progress sheet's anchor.
void BM_EditorFrameIdle(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  Rig rig;
  rig.frame();
  double ms = 0;
  std::uint64_t n = 0;
  for (auto _ : state) {
    ms += rig.frame();
    ++n;
  }
  state.counters["ui_ms_per_frame"] = n ? ms / double(n) : 0;
}

// The settings sheet on a 1080p GIF with the optimiser, once it is drawn
// and its estimate known, when the frame rate changes (another stretch, so
// the recorded screen is measured again): the UI thread's own time in that
// frame, which must not include the measure (goal: near BM_EditorFrameIdle),
// in the frame that takes the answer in, and the wall time until the file
// size shows, measured on the worker meanwhile.
void BM_GifSheetFirstFrame(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  double first_ms = 0, answer_ms = 0, wall_ms = 0;
  for (auto _ : state) {
    Rig rig;
    auto& x = sheets::sheets_of(rig.editor).exporting;
    x.gif.height = kH;
    x.gif.fps = 15;
    x.gif.gif_optimize = true;
    export_sheet::open(x, *rig.editor.project, true);
    const auto until_known = [&] {
      while (x.estimate.asked != 0) {
        const std::uint64_t seen = rig.wakes.seen();
        rig.wakes.wait_past(seen);
        answer_ms = rig.frame();
      }
    };
    rig.frame();
    rig.frame();
    until_known();
    rig.frame();
    x.gif.fps = 10;
    const auto start = std::chrono::steady_clock::now();
    first_ms = rig.frame();
    until_known();
    wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(first_ms / 1e3);
  }
  state.counters["ui_ms_first_frame"] = first_ms;
  state.counters["ui_ms_answer_frame"] = answer_ms;
  state.counters["wall_ms_until_size"] = wall_ms;
}

BENCHMARK(BM_GifSheetFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SceneExportAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SheetExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EditorFrameIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro::export_sheet_bench
