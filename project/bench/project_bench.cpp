// Opening and saving a large project, and time-mapping queries over long
// slice lists.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "project/bench/large_project.h"
#include "project/src/document.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using bench::large_project;
using bench::make_slices;
using bench::Folder;

// Argument 0: the temporary folder (a real disk, so every atomic write pays
// for its flushes); 1: /dev/shm, where flushing costs nothing, to show the
// work of the program itself.
fs::path root(std::int64_t which) {
  if (which == 1 && fs::is_directory("/dev/shm")) return "/dev/shm";
  return fs::temp_directory_path();
}


void BM_OpenLargeProject(benchmark::State& state) {
  Folder folder(root(state.range(0)));
  const Project p = large_project(folder.path());
  if (!Project::save(p, folder.path())) state.SkipWithError("save failed");
  state.counters["bytes"] = static_cast<double>(fs::file_size(folder.path() / "project.json"));
  for (auto _ : state) {
    auto opened = Project::open(folder.path());
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_OpenLargeProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveLargeProject(benchmark::State& state) {
  Folder folder(root(state.range(0)));
  const Project p = large_project(folder.path());
  if (!Project::save(p, folder.path())) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (!Project::save(p, folder.path())) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveLargeProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two halves of open and save without the disk.
void BM_ReadLargeProjectText(benchmark::State& state) {
  const Project p = large_project("/projects/demo.palvoro");
  const std::string text = *Project::to_text(p);
  for (auto _ : state) benchmark::DoNotOptimize(Project::from_file_text(text, "project.json"));
}
BENCHMARK(BM_ReadLargeProjectText)->Unit(benchmark::kMillisecond);

void BM_WriteLargeProjectText(benchmark::State& state) {
  const Project p = large_project("/projects/demo.palvoro");
  for (auto _ : state) benchmark::DoNotOptimize(Project::to_text(p));
}
BENCHMARK(BM_WriteLargeProjectText)->Unit(benchmark::kMillisecond);

// One frame's worth of questions against a laid-out slice list: per query the
// cost must stay flat (or grow with log n) as the list grows.
void BM_TimeMappingQueries(benchmark::State& state) {
  const auto slices = make_slices(static_cast<std::size_t>(state.range(0)), 1u << 30);
  const timeline::Layout layout(slices);
  const double total = layout.total_ms();
  constexpr int kQueries = 1000;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      const double t = total * (q + 0.5) / kQueries;
      benchmark::DoNotOptimize(layout.output_to_source_ms(t));
      benchmark::DoNotOptimize(layout.source_to_output_ms(t));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries * 2);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TimeMappingQueries)->RangeMultiplier(2)->Range(250, 8000)->Complexity();

// The one-shot functions lay the list out on every call: linear per call,
// never quadratic.
void BM_TimeMappingOneShot(benchmark::State& state) {
  const auto slices = make_slices(static_cast<std::size_t>(state.range(0)), 1u << 30);
  const double total = timeline::total_ms(slices);
  double t = 0;
  for (auto _ : state) {
    t += total / 997;
    if (t > total) t -= total;
    benchmark::DoNotOptimize(timeline::output_to_source_ms(slices, t));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TimeMappingOneShot)->RangeMultiplier(2)->Range(250, 8000)->Complexity();

}  // namespace
}  // namespace palvoro
