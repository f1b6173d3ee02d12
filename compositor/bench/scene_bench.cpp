// The per-frame scene query over a long project: everything the frame draw
// asks of the scene for one output time (source time, view, screen fit,
// pointer at the frame and the frame before, zooms, camera layout, fast
// forward), at random times and in sequence. The anchor is a copy of one
// 1080p RGBA frame, the cheapest thing any frame costs.

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/frame_build.h"
#include "compositor/src/scene/cursor_shapes.h"
#include "compositor/src/scene/scene.h"

namespace palvoro {
namespace {

// A synthetic recording of `minutes` with 2,000 pointer events, 300 clicks,
// 40 zooms and a word every 400 ms per 10 minutes, scaled with the length.
struct Fixture {
  LoadedRecording rec;
  Project project;
  std::optional<Transcript> transcript;
  Scene scene;

  explicit Fixture(double minutes) {
    const double seconds = minutes * 60;
    const double scale = minutes / 10;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 1920), y(0, 1080);
    rec.duration_s = seconds;
    rec.video_width = rec.input_width = 1920;
    rec.video_height = rec.input_height = 1080;
    rec.sessions.push_back({{}, 0, seconds, 1});
    rec.session_ranges.push_back({0, 0, seconds * 1000});
    const int moves = static_cast<int>(2000 * scale);
    for (int i = 0; i < moves; ++i) {
      rec.pointer.samples.push_back({seconds * i / moves, x(rng), y(rng)});
    }
    const int clicks = static_cast<int>(300 * scale);
    for (int i = 0; i < clicks; ++i) {
      const double t = seconds * (i + 0.5) / clicks;
      const TimedPoint p{t, x(rng), y(rng)};
      rec.pointer.samples.push_back(p);
      rec.pointer.presses.push_back(p);
      rec.pointer.releases.push_back(t + 0.08);
      rec.clicks.push_back({p.x / 1920, p.y / 1080, t});
    }
    rec.pointer.sort();
    const int cuts = static_cast<int>(20 * scale) + 1;
    for (int i = 0; i < cuts; ++i) {
      const double a = seconds * 1000 * i / cuts;
      const double b = seconds * 1000 * (i + 1) / cuts;
      Slice s = Slice::source(a, b - 500);
      s.time_scale = i % 3 == 0 ? 0.5 : 1;
      project.slices.push_back(s);
    }
    const int zooms = static_cast<int>(40 * scale);
    for (int i = 0; i < zooms; ++i) {
      ZoomItem z;
      z.id = static_cast<std::uint64_t>(i + 1);
      z.source_start_ms = seconds * 1000 * i / zooms;
      z.source_end_ms = z.source_start_ms + 6000;
      z.mode = i % 2 ? ZoomMode{ZoomFollowMouse{}} : ZoomMode{ZoomAuto{}};
      project.zooms.push_back(z);
    }
    Transcript tr;
    for (double t = 0; t < seconds * 1000; t += 400) {
      Word w;
      w.text = static_cast<int>(t) % 4000 == 0 ? "end." : "word";
      w.start_ms = t;
      w.end_ms = t + 300;
      tr.words.push_back(w);
    }
    transcript = std::move(tr);
    scene = build();
  }

  Scene build() const {
    ConstructionInputs in;
    in.recording = &rec;
    in.project = &project;
    in.transcript = transcript;
    Style style;
    style.cursor.hide_when_idle_ms = 3000;
    return Scene::from_project(in, style);
  }
};

double frame_query(const Scene& sc, double t) {
  double sum = sc.source_time_at(t);
  sum += sc.view_at(t).crop.width;
  sum += sc.screen_fit_at(t).screen_size.x;
  if (auto p = sc.pointer_at(t)) sum += p->position.x + p->opacity + static_cast<double>(p->clicks.size());
  if (auto p = sc.pointer_at(t - 1.0 / 60)) sum += p->position.y;
  sum += static_cast<double>(sc.camera_layout_at(t));
  return sum;
}

void BM_SceneFrameSequential(benchmark::State& state) {
  const Fixture f(static_cast<double>(state.range(0)));
  const double fps = 60;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame_query(f.scene, t));
    t += 1 / fps;
    if (t > f.scene.duration_s) t = 0;
  }
}
BENCHMARK(BM_SceneFrameSequential)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameRandom(benchmark::State& state) {
  const Fixture f(static_cast<double>(state.range(0)));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> when(0, f.scene.duration_s);
  std::vector<double> times(4096);
  for (double& t : times) t = when(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame_query(f.scene, times[i++ % times.size()]));
  }
}
BENCHMARK(BM_SceneFrameRandom)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_SceneBuild(benchmark::State& state) {
  const Fixture f(static_cast<double>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.build().duration_s);
}
BENCHMARK(BM_SceneBuild)->Arg(10)->Unit(benchmark::kMillisecond);

// Drawing one built-in pointer shape for the compositor (256 x 256 mask, four
// samples a pixel); each theme and shape is drawn once per process.
void BM_PointerShapeMask(benchmark::State& state) {
  const auto shape = static_cast<cursor_shapes::Shape>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cursor_shapes::mask_sprite(CursorTheme::Signature, shape, 8).rgba.data());
}
BENCHMARK(BM_PointerShapeMask)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

// Everything the frame draw computes on the processor for one time: the
// three parameter blocks (placements at the frame and the frame before with
// the zoom framing, pointer, clicks, visual settings), inside a frame memo.
compositor::FrameBlocks frame_blocks(const Scene& sc, double t) {
  static compositor::PointerSprite sprite;
  compositor::FrameInputs in;
  in.screen_width = 1920;
  in.screen_height = 1080;
  in.screen_levels = 6;
  in.background_width = 1920;
  in.background_height = 1080;
  in.background_levels = 11;
  in.samples = 16;
  in.sprite = &sprite;
  return memo::with_frame_memo([&] { return compositor::frame_blocks_at(sc, t, in); });
}

void BM_FrameBlocksSequential(benchmark::State& state) {
  const Fixture f(static_cast<double>(state.range(0)));
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame_blocks(f.scene, t).u.cursor_pos.x);
    t += 1.0 / 60;
    if (t > f.scene.duration_s) t = 0;
  }
}
BENCHMARK(BM_FrameBlocksSequential)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_FrameBlocksRandom(benchmark::State& state) {
  const Fixture f(static_cast<double>(state.range(0)));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> when(0, f.scene.duration_s);
  std::vector<double> times(4096);
  for (double& t : times) t = when(rng);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(frame_blocks(f.scene, times[i++ % times.size()]).u.cursor_pos.x);
}
BENCHMARK(BM_FrameBlocksRandom)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

// Anchor: one 1080p RGBA frame copied.
void BM_AnchorFrameCopy(benchmark::State& state) {
  std::vector<unsigned char> a(1920 * 1080 * 4, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnchorFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
