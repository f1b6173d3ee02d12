// One agent edit of 100 mixed operations (cuts, zooms, markers, masks,
// lenses, splits and a look patch) on the two-hour project, from the call to
// the written reply line, as a commit and as a dry run, and the undo of that
// step. The anchor is BM_SaveAnchor of editor_state_bench.cpp (one save of
// the same project), run in the same binary.

#include <benchmark/benchmark.h>

#include "agent/src/wire/messages.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "project/bench/large_project.h"

namespace palvoro {
namespace {

void fresh_session(Editor& editor, const Project& project) {
  EditorState s;
  s.project = project;
  s.clips = ClipCache::make(s.project.slices);
  editor.project.emplace(std::move(s));
}

// Spread over the two hours, each operation inside its own recorded clip.
json::Value hundred_ops(const Project& project) {
  std::vector<double> starts;
  for (const auto& p : timeline::placed_slices(project.slices)) {
    if (p.slice.is_source() && p.len_ms() > 1500) starts.push_back(p.start_ms / 1000);
  }
  json::Value ops = json::Value::array();
  if (starts.empty()) return ops;
  const std::size_t stride = std::max<std::size_t>(starts.size() / 100, 1);
  for (int i = 0; i < 99; ++i) {
    const double at = starts[(static_cast<std::size_t>(i) * stride) % starts.size()] + 0.1;
    switch (i % 6) {
      case 0: ops.push_back({{"op", "cut"}, {"from", at + 1}, {"to", at + 1.2}}); break;
      case 1: ops.push_back({{"op", "add_zoom"}, {"from", at}, {"to", at + 0.9}, {"level", 2.5}}); break;
      case 2: ops.push_back({{"op", "add_marker"}, {"at", at}, {"label", "Step"}}); break;
      case 3: ops.push_back({{"op", "add_mask"}, {"from", at}, {"to", at + 0.9}, {"rect", {0.1, 0.1, 0.2, 0.1}}}); break;
      case 4: ops.push_back({{"op", "add_lens"}, {"from", at}, {"to", at + 0.9}}); break;
      default: ops.push_back({{"op", "split"}, {"at", at + 0.6}}); break;
    }
  }
  ops.push_back({{"op", "look"}, {"patch", {{"padding", 0.05}}}});
  return ops;
}

void run_edit(benchmark::State& state, bool dry_run) {
  const Project project = bench::large_project("/nonexistent");
  const AgentInfo agent{"terminal", "1", ""};
  json::Value args = {{"ops", hundred_ops(project)}, {"dry_run", dry_run}};
  Editor editor;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_session(editor, project);
    state.ResumeTiming();
    const Reply reply = std::get<Reply>(agents::edit_tool(&editor, agent, args));
    const std::string line = reply.to_line();
    benchmark::DoNotOptimize(line.data());
    if (!reply.ok) {
      state.SkipWithError(reply.text.c_str());
      break;
    }
  }
}

void BM_AgentEditCommit(benchmark::State& state) { run_edit(state, false); }
BENCHMARK(BM_AgentEditCommit)->Unit(benchmark::kMillisecond);

void BM_AgentEditDryRun(benchmark::State& state) { run_edit(state, true); }
BENCHMARK(BM_AgentEditDryRun)->Unit(benchmark::kMillisecond);

void BM_AgentEditUndo(benchmark::State& state) {
  const Project project = bench::large_project("/nonexistent");
  const AgentInfo agent{"terminal", "1", ""};
  const json::Value args = {{"ops", hundred_ops(project)}};
  Editor editor;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_session(editor, project);
    agents::edit_tool(&editor, agent, args);
    state.ResumeTiming();
    if (!editor.project->undo()) state.SkipWithError("nothing to undo");
  }
}
BENCHMARK(BM_AgentEditUndo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
