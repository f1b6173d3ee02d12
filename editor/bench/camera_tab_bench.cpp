// The Camera tab's per-frame queries on an hour-long project with 500
// camera layout items and 20 camera takes: the layout changes, the stretch
// and scope at the playhead, the "Where you appear" strip's runs and
// sources, as the tab asks for them each frame. The anchor is the render
// scene's own per-frame query of the same project (source time, view,
// screen fit, pointer, zooms, camera layout), measured in the same run.

#include <benchmark/benchmark.h>

#include <random>

#include "compositor/src/scene/scene.h"
#include "editor/src/sidebar/camera_tab.h"
#include "editor/src/state/camera_timeline.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/camera/camera_scope.h"

namespace palvoro {
namespace {

constexpr double kHourMs = 3600 * 1000;

struct Hour {
  EditorState s;
  Scene scene;

  Hour() {
    LoadedRecording rec;
    rec.duration_s = kHourMs / 1000;
    rec.video_width = rec.input_width = 1920;
    rec.video_height = rec.input_height = 1080;
    rec.sessions.push_back({{}, 0, rec.duration_s, 1});
    rec.session_ranges.push_back({0, 0, kHourMs});
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(0, 1920), y(0, 1080);
    for (int i = 0; i < 12000; ++i) rec.pointer.samples.push_back({rec.duration_s * i / 12000, x(rng), y(rng)});
    rec.pointer.sort();
    rec.cameras = {CameraSource{}};
    Project p = Project::create("/nonexistent/recording", kHourMs, {});
    // 120 parts, every third at half speed.
    p.slices.clear();
    for (int i = 0; i < 120; ++i) {
      Slice sl = Slice::source(kHourMs * i / 120, kHourMs * (i + 1) / 120 - 400);
      sl.time_scale = i % 3 == 0 ? 0.5 : 1;
      p.slices.push_back(sl);
    }
    const CameraLayout kinds[] = {CameraLayout::SideBySide, CameraLayout::Fullscreen, CameraLayout::Cutout,
                                  CameraLayout::Hidden};
    for (int i = 0; i < 500; ++i) {
      const double a = kHourMs * i / 500;
      p.camera_layouts.push_back({static_cast<std::uint64_t>(i + 1), a + 500, a + 4500, kinds[i % 4], false});
    }
    for (int i = 0; i < 20; ++i) {
      CameraTake t;
      t.id = static_cast<std::uint64_t>(1000 + i);
      t.folder = "take-" + std::to_string(i);
      t.file_ms = 60000;
      t.pieces = {CameraPiece{kHourMs * i / 20 + 1000, 0, 30000, 1.0, std::nullopt}};
      p.camera_takes.push_back(t);
    }
    p.next_zoom_id = 600;
    s = EditorState::make(std::move(p), std::move(rec), Style::defaults(), std::nullopt);
    ConstructionInputs in;
    in.recording = &s.recording;
    in.project = &s.project;
    scene = Scene::from_project(in, s.style);
  }
};

Hour& hour() {
  static Hour h;
  return h;
}

// What the tab asks each frame at the playhead.
double tab_query(const EditorState& s, double t) {
  const auto changes = camera_timeline::changes(s);
  const auto runs = camera_timeline::shown_stretches(s, changes);
  const auto sources = camera_timeline::sources(s);
  const auto scope = camera_scope::scope_at(s, changes, t);
  double sum = static_cast<double>(runs.size() + sources.size()) + scope.start;
  sum += static_cast<double>(camera_scope::shown_layout(s, scope, true));
  if (const auto take = camera_timeline::take_segment_at(s, t)) sum += static_cast<double>(take->first);
  return sum;
}

double scene_query(const Scene& sc, double t) {
  double sum = sc.source_time_at(t);
  sum += sc.view_at(t).crop.width;
  sum += sc.screen_fit_at(t).screen_size.x;
  if (auto p = sc.pointer_at(t)) sum += p->position.x + p->opacity;
  if (auto p = sc.pointer_at(t - 1.0 / 60)) sum += p->position.y;
  sum += static_cast<double>(sc.camera_layout_at(t));
  return sum;
}

void BM_CameraTabFrame(benchmark::State& state) {
  Hour& h = hour();
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tab_query(h.s, t));
    t += 1000.0 / 60;
    if (t > kHourMs) t = 0;
  }
}
BENCHMARK(BM_CameraTabFrame)->Unit(benchmark::kMicrosecond);

void BM_CameraTabSceneAnchor(benchmark::State& state) {
  Hour& h = hour();
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene_query(h.scene, t / 1000));
    t += 1000.0 / 60;
    if (t > kHourMs) t = 0;
  }
}
BENCHMARK(BM_CameraTabSceneAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
