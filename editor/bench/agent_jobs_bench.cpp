// An agent's export: a 2-second 1080p30 recording exported to a 1080p30
// H.264 MP4 through the `export` tool's job (the thread "agent-export", the
// camera step, staged files, progress over the job channel, the commit,
// the registry's per-frame upkeep and job_status polls), and, as the anchor
// in the same run, through `export_scene_video` on the same scene at the
// same bit rate. Goal: the job within 1.05× of the anchor's wall time.
//
// The UI thread's processor time of one job_status answer while the job
// runs is counted as status_ms; its anchor is the project summary the
// status tool builds for every answer (BM_ProjectSummaryAnchor). Goal:
// job_status within 0.5 ms.
#include <benchmark/benchmark.h>

#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/project_tools.h"
#include "editor/bench/bench_project.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agent_jobs_bench {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30, kFrames = 60;

bench::SharedProject& fixture() {
  static bench::SharedProject f("agent-jobs-bench", kW, kH, kFps, kFrames);
  return f;
}

void clear_outputs() { bench::clear_movies(fixture().dir.path()); }

// An editor holding the fixture's project for one run.
struct Rig {
  Editor editor{EditorOptions{}};
  bench::Lent lent{fixture(), editor};
  agents::Jobs jobs;
  bench::Wakes wakes;

  Rig() {
    sheets::sheets_of(editor).exporting.mp4.audio = false;
    editor.wake = wakes.waker();
  }
  Reply call(std::string_view tool, const json::Value& args) {
    auto got = agents::dispatch_job_tool(&editor, agent, jobs, tool, args);
    return std::holds_alternative<Reply>(got) ? std::get<Reply>(got) : Reply{};
  }
  AgentInfo agent{"claude-code", "1.0", std::string(64, 'a')};
};

void BM_AgentExportJob(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  double status_ms = 0;
  std::uint64_t polls = 0;
  for (auto _ : state) {
    Rig rig;
    const Reply started = rig.call("export", {{"path", (fixture().dir / "agent.mp4").string()},
                                              {"height", kH},
                                              {"fps", kFps},
                                              {"quality", "social"},
                                              {"codec", "h264"}});
    const std::string id = started.data.value("job_id", "");
    if (id.empty()) return state.SkipWithError(started.text.c_str());
    for (;;) {
      const std::uint64_t seen = rig.wakes.seen();
      agents::tick_jobs(rig.jobs, &rig.editor, nullptr);
      const double t0 = bench::thread_ms();
      const Reply status = rig.call("job_status", {{"job_id", id}});
      status_ms += bench::thread_ms() - t0;
      ++polls;
      if (status.data.value("state", "") != "running") {
        if (!status.ok) state.SkipWithError(status.text.c_str());
        break;
      }
      rig.wakes.wait_past(seen);
    }
    state.PauseTiming();
    clear_outputs();
    state.ResumeTiming();
  }
  state.counters["status_ms"] = polls ? status_ms / double(polls) : 0;
  state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AgentExportAnchor(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  exporting::ExportSettings s;
  s.height = kH;
  s.fps = kFps;
  bench::export_anchor(state, *fixture().state, fixture().dir.path(), s.normalized(), kFrames);
}

// What the status tool builds for every answer about the open project.
void BM_ProjectSummaryAnchor(benchmark::State& state) {
  if (!fixture().state) return state.SkipWithError("no fixture");
  Rig rig;
  double ms = 0;
  std::uint64_t n = 0;
  for (auto _ : state) {
    const double t0 = bench::thread_ms();
    benchmark::DoNotOptimize(agents::project_status(rig.editor));
    ms += bench::thread_ms() - t0;
    ++n;
  }
  state.counters["status_ms"] = n ? ms / double(n) : 0;
}

BENCHMARK(BM_AgentExportAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AgentExportJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProjectSummaryAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro::agent_jobs_bench
