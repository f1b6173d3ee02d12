// get_timeline on the two-hour project (2,000 clips, 200 slides, 1,000 zooms,
// 500 callouts, 100 markers) with an 18,000-word transcript and 3,000
// recorded clicks, from the call to the written reply line, with and without
// the words. The anchor is BM_SaveAnchor of editor_state_bench.cpp (one save
// of the same project), run in the same binary.

#include <benchmark/benchmark.h>

#include "editor/src/agent/timeline_read.h"
#include "editor/src/state/editor_state.h"
#include "project/bench/large_project.h"

namespace palvoro {
namespace {

EditorState reading_session() {
  EditorState s;
  s.project = bench::large_project("/nonexistent");
  s.clips = ClipCache::make(s.project.slices);
  Transcript t;
  t.language = "en";
  const double step = bench::kRecordingMs / 18000;
  for (int i = 0; i < 18000; ++i) {
    Word w;
    w.text = i % 12 == 11 ? "end." : "word";
    w.start_ms = i * step;
    w.end_ms = i * step + step * 0.8;
    t.words.push_back(std::move(w));
  }
  s.transcript = std::move(t);
  s.recording.input_width = 1920;
  s.recording.input_height = 1080;
  for (int i = 0; i < 3000; ++i) {
    s.recording.clicks.push_back({(i % 97) / 97.0, (i % 53) / 53.0, (i + 0.5) * bench::kRecordingMs / 3000 / 1000});
  }
  return s;
}

void BM_GetTimeline(benchmark::State& state) {
  const EditorState s = reading_session();
  const json::Value args = json::Value::object({{"include_words", state.range(0) == 1}});
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string line = agents::get_timeline(&s, args).to_line();
    bytes = line.size();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetTimeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
