// The home screen at 1920×1080 with 500 cards whose thumbnails are loaded,
// built and tessellated headless (anchor: the kit settings screen of
// editor_frame_bench.cpp in the same run); the same screen's longest frame
// while its worker loads 500 cards from disk (in a window's first frames,
// against the same screen's first frames without the worker); and a project ZIP package of a
// project with a large recording against `zip -r` storing the same
// extensions, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "editor/bench/bench_project.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/projects/zip_package.h"
#include "project/src/document.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// The window's input: 1920×1080, the pointer over the grid.
ui_kit::FrameInput screen_input() {
  ui_kit::FrameInput in;
  in.screen = {1920, 1080};
  in.pointer = {400, 300};
  return in;
}

// One frame of the home screen, a sixtieth of a second after the last.
void home_frame(ui_kit::Host& host, ui_kit::FrameInput& in, home::HomeState& home,
                const std::vector<fs::path>& projects) {
  in.time += 1.0 / 60;
  ui_kit::Ui ui = host.begin_frame(in);
  benchmark::DoNotOptimize(home::draw_home(home, ui, projects));
  host.end_frame();
}

void BM_HomeScreen500Cards(benchmark::State& state) {
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in = screen_input();
  home::HomeState home;
  std::vector<fs::path> projects;
  const std::vector<std::uint8_t> pixels(640 * 360 * 4, 90);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 500; ++i) {
    fs::path p = "/projects/Project " + std::to_string(i) + ".palvoro";
    projects.push_back(p);
    home.requested.insert(p);  // no worker: details are given
    home.card_infos[p] = home::ProjectCardInfo{"Project " + std::to_string(i), 61000.0 * i, now, false};
    home.thumbnails[p] = ui_kit::set_picture(host, "home-" + p.string(), 640, 360, pixels);
  }
  for (auto _ : state) home_frame(host, in, home, projects);
  state.counters["vertices"] = double(host.vertex_count());
}
BENCHMARK(BM_HomeScreen500Cards)->Unit(benchmark::kMicrosecond);

// 500 projects on disk, each with its own fresh preview: the home screen
// draws frame after frame while the worker reads every card's details and
// picture. The figure is the longest frame of the load (goal: none over
// 33 ms), beside the whole load's time and the glyph atlas builds during
// it. Argument 0: a window whose first frames these are (its fonts prepared
// before them, as the program does); 1: a window that has drawn the cards'
// texts before.
struct CardFolders {
  test::TempDir dir{"homecards"};
  std::vector<fs::path> projects;
  CardFolders() {
    std::vector<std::uint8_t> rgba(640 * 360 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t((i * 7) >> 4);
    const std::vector<std::uint8_t> png = *exporting::encode_png(rgba, 640, 360);
    for (int i = 0; i < 500; ++i) {
      const fs::path p = dir / ("Project " + std::to_string(i) + ".palvoro");
      (void)Project::save(Project::create(dir / "recording", 61000.0 * i, {}), p);
      fs::create_directories(p / "QuickLook");
      for (const char* name : {"Preview.png", "Thumbnail.png"})
        std::ofstream(p / "QuickLook" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      projects.push_back(p);
    }
  }
};

const CardFolders& card_folders() {
  static CardFolders folders;
  return folders;
}

// Every card's details given to the home screen (no worker reads them).
void give_details(home::HomeState& home, const CardFolders& folders) {
  const auto now = fs::file_time_type::clock::now();
  for (std::size_t i = 0; i < folders.projects.size(); ++i) {
    home.requested.insert(folders.projects[i]);
    home.card_infos[folders.projects[i]] =
        home::ProjectCardInfo{"Project " + std::to_string(i), 61000.0 * double(i), now, false};
  }
}

void BM_HomeScreenWhileCardsLoad(benchmark::State& state) {
  const CardFolders& folders = card_folders();
  double longest = 0, longest_cpu = 0, longest_at = 0, frames = 0, load = 0, builds = 0;
  for (auto _ : state) {
    ui_kit::Host host;
    ui_kit::install(host);
    home::prepare_fonts(host);  // as the program does before its first frame
    ui_kit::FrameInput in = screen_input();
    if (state.range(0)) {
      home::HomeState drawn;
      give_details(drawn, folders);
      for (int i = 0; i < 3; ++i) home_frame(host, in, drawn, folders.projects);
    }
    home::HomeState home;
    const std::uint64_t atlas_before = host.font_atlas_generation();
    const auto start = std::chrono::steady_clock::now();
    while (home.thumbnails.size() < folders.projects.size()) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = bench::thread_ms();
      home_frame(host, in, home, folders.projects);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms > longest) longest_at = double(home.thumbnails.size());
      longest = std::max(longest, ms);
      longest_cpu = std::max(longest_cpu, bench::thread_ms() - c0);
      ++frames;
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
        state.SkipWithError("the cards did not load within two minutes");
        break;
      }
    }
    load += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    builds += double(host.font_atlas_generation() - atlas_before);
  }
  // Glyph atlas builds during the load's frames.
  state.counters["atlas_builds"] = benchmark::Counter(builds, benchmark::Counter::kAvgIterations);
  state.counters["longest_frame_ms"] = longest;
  // The same frames' processor time on this thread: a frame that waited
  // for the processor on a loaded machine shows apart from one that worked.
  state.counters["longest_frame_cpu_ms"] = longest_cpu;
  state.counters["pictures_at_longest"] = longest_at;
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["load_ms"] = benchmark::Counter(load, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HomeScreenWhileCardsLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The anchor of a window's first frames: the same home screen with the 500
// cards' details given and no worker, drawn by a fresh kit host with the
// screen's fonts prepared, in the same run. The figure is the longest of its
// first 30 frames; `install_ms` the kit's set-up with those fonts.
void BM_HomeScreenFirstFramesWithoutWorker(benchmark::State& state) {
  const CardFolders& folders = card_folders();
  double longest = 0, prepare = 0;
  for (auto _ : state) {
    ui_kit::Host host;
    const auto p0 = std::chrono::steady_clock::now();
    ui_kit::install(host);
    home::prepare_fonts(host);  // as the program does before its first frame
    prepare += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
    ui_kit::FrameInput in = screen_input();
    home::HomeState home;
    give_details(home, folders);
    for (int i = 0; i < 30; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      home_frame(host, in, home, folders.projects);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  state.counters["longest_frame_ms"] = longest;
  // The kit's set-up with the screen's fonts baked, before the first frame.
  state.counters["install_ms"] = benchmark::Counter(prepare, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HomeScreenFirstFramesWithoutWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A project whose recording holds `mb` megabytes of video segments.
struct BigProject {
  test::TempDir dir{"homebench"};
  fs::path project;
  explicit BigProject(std::int64_t mb) {
    const fs::path rec = dir / "Big";
    fs::create_directories(rec / "session-0");
    std::ofstream(rec / "metadata.json") << "{}";
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
    const std::int64_t per_segment = 64;
    for (std::int64_t s = 0; s * per_segment < mb; ++s) {
      char name[32];
      std::snprintf(name, sizeof name, "seg-%05lld.m4s", static_cast<long long>(s));
      std::ofstream out(rec / "session-0" / name, std::ios::binary);
      for (std::int64_t m = 0; m < per_segment && s * per_segment + m < mb; ++m) {
        block[0] = char(m);
        out.write(block.data(), std::streamsize(block.size()));
      }
    }
    project = dir / "Big.palvoro";
    (void)Project::save(Project::create(rec, 1000, {}), project);
  }
};

std::int64_t bench_mb() {
  const char* v = std::getenv("PALVORO_ZIP_BENCH_MB");
  return v ? std::max<std::int64_t>(1, std::atoll(v)) : 2048;
}

BigProject& big() {
  static BigProject p(bench_mb());
  return p;
}

void BM_ZipPackage(benchmark::State& state) {
  BigProject& p = big();
  for (auto _ : state) {
    auto zip = home::zip_project(p.project, p.dir / "zips");
    if (!zip) state.SkipWithError(zip.error().to_string().c_str());
    else fs::remove(*zip);
  }
}
BENCHMARK(BM_ZipPackage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The anchor: the archive tool over the same two folders, media stored.
void BM_ZipCommandLine(benchmark::State& state) {
  BigProject& p = big();
  const std::string out = (p.dir / "anchor.zip").string();
  const std::string cmd = "cd '" + p.dir.path().string() +
                          "' && zip -q -r -n .mp4:.m4s:.mov:.m4a:.png:.jpg:.jpeg:.webp:.heic '" + out +
                          "' Big.palvoro Big";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("zip failed");
    fs::remove(out);
  }
}
BENCHMARK(BM_ZipCommandLine)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace palvoro
