// Opening and saving a large project, and time-mapping queries over long
// slice lists.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "project/src/document.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

constexpr double kRecordingMs = 2 * 60 * 60 * 1000.0;

// n slices over a two-hour recording: mostly source slices at a few speeds,
// every tenth a slide card, with a transition now and then.
std::vector<Slice> make_slices(std::size_t n, std::size_t slides) {
  std::vector<Slice> out;
  out.reserve(n);
  const double step = kRecordingMs / static_cast<double>(n);
  std::size_t slide = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 10 == 5 && slide < slides) {
      Slice card = Slice::source(0, 0);
      card.slide = SlideRef{++slide, 4000, false};
      out.push_back(card);
      continue;
    }
    Slice s = Slice::source(static_cast<double>(i) * step, static_cast<double>(i) * step + step * 0.8);
    s.time_scale = i % 7 == 0 ? 0.5 : 1.0;
    if (i % 13 == 0) s.transition = Transition{Move::Fade, 600};
    out.push_back(s);
  }
  return out;
}

Project large_project(const fs::path& folder) {
  Project p = Project::create(folder / "recording", kRecordingMs, {});
  p.slices = make_slices(2000, 200);
  for (std::uint64_t i = 1; i <= 200; ++i) {
    SlideItem s;
    s.id = i;
    s.template_ = SlideTemplate::Points;
    s.title = "Step " + std::to_string(i) + ": what this part of the product does";
    s.points = {"Fast to set up", "Works with the tools you have", "Scales with your team"};
    p.slides.push_back(std::move(s));
  }
  for (std::uint64_t i = 1; i <= 1000; ++i) {
    ZoomItem z;
    z.id = i;
    z.source_start_ms = static_cast<double>(i) * 7000;
    z.source_end_ms = z.source_start_ms + 3000;
    z.level = 1.5 + static_cast<double>(i % 5) * 0.25;
    if (i % 3 == 0) z.mode = ZoomManual{{0.25, 0.75}};
    p.zooms.push_back(z);
  }
  p.next_zoom_id = 1001;
  for (std::uint64_t i = 1; i <= 500; ++i) {
    Callout c;
    c.id = i;
    c.source_start_ms = static_cast<double>(i) * 14000;
    c.source_end_ms = c.source_start_ms + 2500;
    c.click_ms = c.source_start_ms + 100;
    c.point = {0.3, 0.6};
    c.text = "Click **Save** to keep your changes";
    c.look = CalloutLook::Tooltip;
    p.callouts.push_back(std::move(c));
  }
  for (std::uint64_t i = 1; i <= 100; ++i) {
    Marker m;
    m.id = i;
    m.source_ms = static_cast<double>(i) * 60000;
    m.label = "Chapter " + std::to_string(i);
    p.markers.push_back(std::move(m));
  }
  p.style = json::Value::parse(R"({"background": {"type": "wallpaper", "id": "apricot-dunes"}, "padding": 0.08,
                                   "pointer": {"size": 1.4, "smoothing": "smooth"}, "captions": {"enabled": true}})");
  return p;
}

// Argument 0: the temporary folder (a real disk, so every atomic write pays
// for its flushes); 1: /dev/shm, where flushing costs nothing, to show the
// work of the program itself.
fs::path root(std::int64_t which) {
  if (which == 1 && fs::is_directory("/dev/shm")) return "/dev/shm";
  return fs::temp_directory_path();
}

class Folder {
 public:
  explicit Folder(const fs::path& root) : path_(root / ("palvoro-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
