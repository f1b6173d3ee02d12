// An agent's reads of a project of many slides: get_timeline and check on
// 300, 1,000 and 4,000 slides, each slide with a text box and a shape over
// a short recording between them. A read runs on the window's thread, so its
// time is the window's longest wait while it answers, and the read
// should grow in proportion to the project. The anchor is
// the same project's scene built once (BM_SlidesSceneAnchor), which a read
// needs at least once.

#include <benchmark/benchmark.h>

#include "compositor/src/scene/scene.h"
#include "editor/src/agent/issues.h"
#include "editor/src/agent/timeline_read.h"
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
    SlideItem slide;
    slide.id = i + 1;
    slide.template_ = SlideTemplate::Points;
    slide.title = "Step " + std::to_string(i + 1) + ": what this part of the product does";
    slide.points = {"Fast to set up", "Works with the tools you have"};
    SlideElement words;
    words.id = 1;
    words.kind = ElementText{};
    words.rect = {0.1, 0.7, 0.3, 0.1};
    SlideElement shape;
    shape.id = 2;
    shape.kind = ElementShape{};
    shape.rect = {0.2, 0.72, 0.3, 0.1};
    slide.elements = {words, shape};
    s.project.slides.push_back(std::move(slide));
  }
  s.clips = ClipCache::make(s.project.slices);
  s.style.width = 1920;
  s.style.height = 1080;
  return s;
}

// The window's part of a read: the call answers a reply, which the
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
