// An agent's reads of a project of many slides: get_timeline and check on
// 300, 1,000 and 4,000 slides, each slide with a text box and a shape over
// a short recording between them. The read itself (BM_SlidesGetTimeline,
// BM_SlidesCheck) should grow in proportion to the project; the anchor is
// the same project's scene built once (BM_SlidesSceneAnchor), which a read
// needs at least once. The read answers from a copy of the session on a
// thread of its own: BM_SlidesReadThroughTheEditor times the window thread's share
// (the copy, handed over; its longest as window_longest_ms) and the whole
// read until its answer came (read_ms).
//
// One run at a load of about 24 on the shared machine: the window thread's share
// 0.6, 0.9 and 1.4 ms on average for get_timeline (longest 4.7, 1.7 and
// 1.6 ms) and 0.6, 1.4 and 2.0 ms for check (longest 4.8, 9.1 and 6.2 ms)
// at 300, 1,000 and 4,000 slides, beside the scene anchor's 0.18, 0.58 and
// 3.1 ms; get_timeline's read took 11.5, 36.5 and 117 ms on its thread
// (×3.2 and ×3.2 for ×3.3 and ×4 the slides) and check's 3.9, 9.2 and
// 33.5 ms (×2.4, ×3.6). Called on the bench's own thread the same reads
// took 8.6, 36 and 192 ms and 2.1, 9.6 and 52 ms, growing as the anchor
// does (×3.3, ×5.3): the profile shows the reply's JSON and the allocator
// (malloc_consolidate) over a heap of that size, no search over the slides.
// With the slides shared between the session and its copy, one run at a
// load of about 25: the window thread's share 0.03, 0.11 and 0.21 ms on average for
// get_timeline (longest 0.06, 0.18 and 0.44 ms) and 0.11, 0.17 and 0.19 ms
// for check (longest 3.9, 5.1 and 0.41 ms: a thread's start on the busy
// machine), beside the anchor's 0.14, 0.47 and 4.6 ms.
//
//   build/editor/editor_bench --benchmark_filter='BM_Slides(GetTimeline|Check|SceneAnchor|ReadThroughTheEditor)'

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "compositor/src/scene/scene.h"
#include "compositor/testing/step_slides.h"
#include "editor/src/agent/entry.h"
#include "editor/src/agent/issues.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "project/src/document.h"

namespace palvoro {
namespace {

EditorState slides_session(std::size_t count) {
  EditorState s;
  const double clip_ms = 3000;
  s.project = Project::create("/nonexistent/recording", clip_ms * double(count), {});
  s.project.slices.clear();
  for (std::size_t i = 0; i < count; ++i) {
    s.project.slices.push_back(Slice::source(double(i) * clip_ms, double(i + 1) * clip_ms));
    Slice card = Slice::source(0, 0);
    card.slide = SlideRef{i + 1, 4000, false};
    s.project.slices.push_back(card);
    s.project.slides.push_back(test::step_slide(i + 1));
  }
  s.clips = ClipCache::make(s.project.slices);
  s.style.width = 1920;
  s.style.height = 1080;
  return s;
}

// The window thread's share of a read: the call answers a reply, which the
// connection's own thread writes as a line (BM_SlidesTimelineLine).
void BM_SlidesGetTimeline(benchmark::State& state) {
  const EditorState s = slides_session(std::size_t(state.range(0)));
  for (auto _ : state) {
    const Reply reply = agents::get_timeline(&s, json::Value::object());
    benchmark::DoNotOptimize(&reply);
  }
}
BENCHMARK(BM_SlidesGetTimeline)->Arg(300)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_SlidesTimelineLine(benchmark::State& state) {
  const EditorState s = slides_session(std::size_t(state.range(0)));
  const Reply reply = agents::get_timeline(&s, json::Value::object());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string line = reply.to_line();
    bytes = line.size();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SlidesTimelineLine)->Arg(300)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_SlidesCheck(benchmark::State& state) {
  const EditorState s = slides_session(std::size_t(state.range(0)));
  std::size_t problems = 0;
  for (auto _ : state) {
    const Reply reply = agents::check(&s);
    problems = reply.data.at("problems").size();
    benchmark::DoNotOptimize(problems);
  }
  state.counters["problems"] = double(problems);
}
BENCHMARK(BM_SlidesCheck)->Arg(300)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The first argument: 0 get_timeline, 1 check; the second, the slides.
void BM_SlidesReadThroughTheEditor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const char* tool = state.range(0) == 0 ? "get_timeline" : "check";
  Editor editor{EditorOptions{}};
  editor.project.emplace(slides_session(std::size_t(state.range(1))));
  double window_longest = 0, window_total = 0, read_total = 0;
  std::size_t reads = 0;
  for (auto _ : state) {
    const auto asked = Clock::now();
    agents::ToolOutcome out = agents::dispatch_editor_tool(&editor, nullptr, tool, json::Value::object());
    const auto handed = Clock::now();
    Reply reply;
    if (auto* r = std::get_if<Reply>(&out)) {
      reply = std::move(*r);
    } else if (auto* pending = std::get_if<agents::Pending>(&out)) {
      // Looked for as the window's frames look for it.
      std::optional<Reply> got;
      const auto until = Clock::now() + std::chrono::minutes(5);
      while (!got && Clock::now() < until) {
        auto r = pending->take();
        if (r) {
          got = std::move(*r);
        } else if (r.error() == NoAnswer::Never) {
          break;
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      if (!got) {
        state.SkipWithError("the read never answered");
        return;
      }
      reply = std::move(*got);
    }
    const auto answered = Clock::now();
    const double window = std::chrono::duration<double, std::milli>(handed - asked).count();
    window_longest = std::max(window_longest, window);
    window_total += window;
    read_total += std::chrono::duration<double, std::milli>(answered - asked).count();
    ++reads;
    state.SetIterationTime(std::chrono::duration<double>(answered - asked).count());
    benchmark::DoNotOptimize(&reply);
  }
  state.counters["window_longest_ms"] = window_longest;
  state.counters["window_mean_ms"] = window_total / double(std::max<std::size_t>(reads, 1));
  state.counters["read_ms"] = read_total / double(std::max<std::size_t>(reads, 1));
}
BENCHMARK(BM_SlidesReadThroughTheEditor)
    ->ArgsProduct({{0, 1}, {300, 1000, 4000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

void BM_SlidesSceneAnchor(benchmark::State& state) {
  EditorState s = slides_session(std::size_t(state.range(0)));
  for (auto _ : state) {
    const Scene scene = s.build_scene_at(s.style.width, s.style.height);
    benchmark::DoNotOptimize(&scene);
  }
}
BENCHMARK(BM_SlidesSceneAnchor)->Arg(300)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace palvoro
