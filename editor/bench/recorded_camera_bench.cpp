// The editor's frames, built and tessellated headless at the editor
// window's first size, while the camera recorded with a take is analysed in
// the background from the project's opening on (one minute of a 640×360
// camera: two blocks of faces and light, and person mattes from a tiny
// network of the person's own where python3-onnx can write one). Frames are
// paced at 60 a second, as the window draws them. Reported: the worst and
// the mean frame and the frames over 50 ms while the analysis runs (the
// time is the analysis's); the anchor is as many frames of a freshly opened
// editor over the same project with its camera left alone, in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/testing/testing.h"
#include "compositor/src/camera/person_matte.h"
#include "compositor/testing/tiny_matte_network.h"
#include "editor/src/frame/frame.h"
#include "editor/src/session/editor.h"
#include "compositor/testing/recorded_camera.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct FrameTimes {
  double worst_ms = 0;
  double total_ms = 0;
  int frames = 0;
  int over_50ms = 0;
  void add(Clock::duration d) {
    const double ms = std::chrono::duration<double, std::milli>(d).count();
    worst_ms = std::max(worst_ms, ms);
    total_ms += ms;
    over_50ms += ms > 50 ? 1 : 0;
    ++frames;
  }
  double mean_ms() const { return frames ? total_ms / frames : 0; }
};

// Frames of a freshly opened editor over the project, paced at 60 a second:
// with `analyse`, until the camera's analysis is done (a ceiling keeps a
// broken run from going on for ever); without, the recording's camera is
// kept from being analysed and `frames` frames are drawn.
// With `clicks`, every tenth frame presses the timeline at another place
// (the next frame lets go), as a person moving the playhead does, and only
// the frames of a press are counted.
Result<FrameTimes> editor_frames(const fs::path& rec, bool analyse, int frames, bool clicks = false) {
  constexpr ui_kit::Vec2 kScreen{1280, 820};
  constexpr auto kTick = std::chrono::microseconds(16667);
  Editor editor{EditorOptions{}};
  PV_TRY_ASSIGN(EditorState opened, EditorState::open(rec));
  editor.project.emplace(std::move(opened));
  editor.prefs.autosave = false;
  editor.tab = InspectorTab::Camera;
  const auto analysis = editor.project->recording.cameras.at(0)->analysis;
  if (!analyse) editor.project->recording_camera_inputs = std::vector<fs::path>{editor.project->recording.cameras[0]->folder};
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = kScreen;
  FrameTimes times;
  const auto began = Clock::now();
  int frame = 0;
  while (Clock::now() - began < std::chrono::minutes(10)) {
    const auto start = Clock::now();
    in.time += 1.0 / 60;
    const bool press = clicks && frame % 10 == 9;
    in.primary_down = press;
    if (clicks) in.pointer = {float(300 + (frame * 37) % 700), kScreen.y - 60};
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(editor, ui, ui::WindowFrame{});
    host.end_frame();
    if (!clicks || press) times.add(Clock::now() - start);
    ++frame;
    std::this_thread::sleep_until(start + kTick);
    if (analyse ? analysis->missing_blocks(true).empty() : times.frames >= frames) break;
  }
  return times;
}

// Each iteration: the editor while its camera is analysed, timed as the
// iteration, then as many frames of the same editor with the camera left
// alone; false (the run skipped) when either could not run.
bool analysed_beside_anchor(benchmark::State& state, const fs::path& rec, bool clicks, FrameTimes& analysing,
                            FrameTimes& anchor) {
  for (auto _ : state) {
    const auto began = Clock::now();
    auto a = editor_frames(rec, true, 0, clicks);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (!a) {
      state.SkipWithError(a.error().to_string().c_str());
      return false;
    }
    auto b = editor_frames(rec, false, a->frames, clicks);
    if (!b) {
      state.SkipWithError(b.error().to_string().c_str());
      return false;
    }
    analysing = *a;
    anchor = *b;
    state.SetIterationTime(seconds);
  }
  return true;
}

// A run's own folders for the per-user files; nothing is fetched (without
// a matte network the blocks get faces and light).
struct BenchFolders {
  test::TempDir dir;
  test::ScopedEnv home{"HOME", (dir / "home").string()};
  test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  test::ScopedEnv cache{"XDG_CACHE_HOME", (dir / "cache").string()};
  test::ScopedEnv appdata{"APPDATA", std::nullopt};
  test::ScopedEnv hub{"HF_ENDPOINT", "http://127.0.0.1:9"};
  explicit BenchFolders(const char* name) : dir(name) {}
};

void BM_EditorFramesWhileTheRecordedCameraIsAnalysed(benchmark::State& state) {
  BenchFolders folders{"recorded-camera-bench"};
  const test::TempDir& dir = folders.dir;
  // PALVORO_MATTE_NETWORK names another network to put there (one of the
  // default's architecture: scripts/person_matte_default_arch_model).
  bool mattes = false;
  if (const char* network = std::getenv("PALVORO_MATTE_NETWORK")) {
    std::error_code ec;
    fs::create_directories(webcam::own_matte_model_dir(), ec);
    mattes = !ec && fs::copy_file(network, webcam::own_matte_model_dir() / "chosen.onnx", ec) && !ec;
  } else {
    mattes = test::write_tiny_matte_network(webcam::own_matte_model_dir() / "tiny.onnx", test::TinyMatteNetwork{});
  }
  const fs::path rec = dir / "Demo recording";
  test::write_recording_with_camera(rec, 60, 15, 640, 360);

  FrameTimes analysing, anchor;
  if (!analysed_beside_anchor(state, rec, false, analysing, anchor)) return;
  state.counters["mattes"] = mattes ? 1 : 0;
  state.counters["frames"] = analysing.frames;
  state.counters["worst_ms"] = analysing.worst_ms;
  state.counters["mean_ms"] = analysing.mean_ms();
  state.counters["over_50ms"] = analysing.over_50ms;
  state.counters["anchor_worst_ms"] = anchor.worst_ms;
  state.counters["anchor_mean_ms"] = anchor.mean_ms();
  state.counters["anchor_over_50ms"] = anchor.over_50ms;
  state.counters["mean_ratio"] = anchor.mean_ms() > 0 ? analysing.mean_ms() / anchor.mean_ms() : 0;
}
BENCHMARK(BM_EditorFramesWhileTheRecordedCameraIsAnalysed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Presses on the timeline while five minutes of the camera are analysed
// (faces and light; no mattes), beside as many presses on the same editor
// with its camera left alone: the time of a press's frame.
void BM_TimelineClicksWhileTheRecordedCameraIsAnalysed(benchmark::State& state) {
  BenchFolders folders{"recorded-camera-clicks-bench"};
  const fs::path rec = folders.dir / "Demo recording";
  test::write_recording_with_camera(rec, 300, 15, 640, 360);
  FrameTimes analysing, anchor;
  if (!analysed_beside_anchor(state, rec, true, analysing, anchor)) return;
  state.counters["presses"] = analysing.frames;
  state.counters["worst_ms"] = analysing.worst_ms;
  state.counters["mean_ms"] = analysing.mean_ms();
  state.counters["anchor_worst_ms"] = anchor.worst_ms;
  state.counters["anchor_mean_ms"] = anchor.mean_ms();
  state.counters["mean_ratio"] = anchor.mean_ms() > 0 ? analysing.mean_ms() / anchor.mean_ms() : 0;
}
BENCHMARK(BM_TimelineClicksWhileTheRecordedCameraIsAnalysed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace palvoro
