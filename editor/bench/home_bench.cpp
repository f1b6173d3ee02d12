// The home screen at 1920×1080 with 500 cards whose thumbnails are loaded,
// built and tessellated headless (anchor: the kit settings screen of
// editor_frame_bench.cpp in the same run); and a project ZIP package of a
// project with a large recording against `zip -r` storing the same
// extensions, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/testing/testing.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/home/zip_package.h"
#include "project/src/document.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

void BM_HomeScreen500Cards(benchmark::State& state) {
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = {1920, 1080};
  in.pointer = {400, 300};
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
  for (auto _ : state) {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    benchmark::DoNotOptimize(home::draw_home(home, ui, projects));
    host.end_frame();
  }
  state.counters["vertices"] = double(host.vertex_count());
}
BENCHMARK(BM_HomeScreen500Cards)->Unit(benchmark::kMicrosecond);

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
