// Reading the words under a take's clicks, as opening the take does on the
// thread "read-clicks": a 5-minute 1080p30 recording of a window with
// buttons whose labels are light on colour and a line of dark text, a clock
// that changes every frame, and 60 clicks without an element spread over it.
// The processor time of the whole process (the decoder's and the
// recogniser's threads with the reading thread) for the first open, which
// reads every click and keeps what it read with the take, and for a second
// open, which finds it kept. Counters: `first_cpu_s`, `per_click_cpu_s`
// (goal: at most 0.1), `second_cpu_s` (goal: none), and the names read.
// The recording is made once per run (ffmpeg, then the import).
//
//   build/editor/editor_bench --benchmark_filter=BM_ReadingClicksOfATake
//
// This program loads the recogniser, and its OpenMP library, at its start,
// so the recogniser's team takes the environment's settings; the program
// loads that library itself with its threads waiting asleep at the usable
// cores (base/src/thread_teams.h). To read as the program does:
// OMP_WAIT_POLICY=PASSIVE OMP_THREAD_LIMIT=<usable cores>. Measured
// 2027-01-03 beside `stress-ng --cpu 4` on a shared 15-core machine (load
// average about 25): 1.26 CPU-s a click with neither set, 0.082 with both
// (limit 15); on two cores (taskset -c 0,1, beside `stress-ng --cpu 2` on
// the same two) 0.069 and 0.045 (limit 2). BM_ReadingClicksOfARecordedTake
// (app_bench) measures the program itself on a take its recorder made.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/testing/process_time.h"
#include "base/testing/testing.h"
#include "compositor/src/import/video_import.h"
#include "compositor/src/scene/recording.h"
#include "compositor/testing/export_fixture.h"
#include "editor/src/state/click_reading.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

struct Button {
  const char* label;
  const char* face;
  int x, y, w, h;
};
constexpr Button kButtons[] = {
    {"Save", "0x2563eb", 1500, 950, 200, 60},
    {"Publish", "0x16a34a", 1250, 950, 200, 60},
    {"Share", "0xea580c", 1000, 960, 160, 48},
    {"Settings", "0x7c3aed", 80, 40, 180, 44},
};

void BM_ReadingClicksOfATake(benchmark::State& state) {
  test::TempDir dir("click-reading-bench");
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  if (!fs::exists(font)) {
    state.SkipWithError("the font is missing");
    return;
  }
  std::string filters = "drawtext=fontfile=" + font +
                        ":fontsize=18:fontcolor=0x222222:x=300:y=400:text='Name your project and choose where it "
                        "goes',drawtext=fontfile=" + font + ":fontsize=16:fontcolor=0x444444:x=1700:y=20:text='%{pts}'";
  for (const Button& b : kButtons) {
    filters += fmt::format(",drawbox=x={}:y={}:w={}:h={}:color={}:t=fill", b.x, b.y, b.w, b.h, b.face);
    filters += fmt::format(",drawtext=fontfile={}:fontsize={}:fontcolor=white:text='{}':x={}+({}-text_w)/2:y={}+({}-text_h)/2",
                           font, b.h * 28 / 60, b.label, b.x, b.w, b.y, b.h);
  }
  const fs::path video = dir.path() / "take.mp4";
  const std::string made = test::run_command("ffmpeg -v error -y -f lavfi -i color=0xf4f4f5:s=1920x1080:d=300:r=30 -vf \"" +
                                             filters + "\" -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p '" +
                                             video.string() + "' 2>&1");
  if (!made.empty()) {
    state.SkipWithError(made.c_str());
    return;
  }
  auto imported = import::import_video(video, dir.path() / "recording", [](double, double) {}, CancelFlag{});
  if (!imported || !*imported) {
    state.SkipWithError("the recording could not be imported");
    return;
  }
  auto recording = LoadedRecording::load((*imported)->folder);
  if (!recording) {
    state.SkipWithError(recording.error().to_string().c_str());
    return;
  }
  std::vector<feed::FeedSource> sources;
  for (const SessionSpan& s : recording->sessions)
    if (!s.folder.empty()) sources.push_back(feed::FeedSource{std::nullopt, recording->folder / s.folder, s.start, s.speed});
  // 60 clicks, one every 5 s, on the buttons and the line of text in turn.
  std::vector<click_reading::Request> clicks;
  for (int i = 0; i < 60; ++i) {
    const double at = 2500 + 5000.0 * i;
    if (i % 5 == 4) {
      clicks.push_back({at, {420.0 / 1920, 410.0 / 1080}});
    } else {
      const Button& b = kButtons[i % 5];
      clicks.push_back({at, {(b.x + b.w / 2.0) / 1920, (b.y + b.h / 2.0) / 1080}});
    }
  }
  double first = 0, second = 0;
  click_reading::ReadClicks found;
  for (auto _ : state) {
    fs::remove(recording->folder / "click-words.json");
    const double before = test::rusage_cpu_seconds();
    found = click_reading::read_kept_with(recording->folder, sources, clicks, CancelFlag{});
    const double between = test::rusage_cpu_seconds();
    (void)click_reading::read_kept_with(recording->folder, sources, clicks, CancelFlag{});
    first = between - before;
    second = test::rusage_cpu_seconds() - between;
  }
  std::map<std::string, int> names;
  for (const auto& f : found) ++names[f.element.name];
  for (const auto& [name, n] : names) std::fprintf(stderr, "read \"%s\" %d times\n", name.c_str(), n);
  state.counters["clicks"] = double(clicks.size());
  state.counters["named"] = double(found.size());
  state.counters["first_cpu_s"] = first;
  state.counters["per_click_cpu_s"] = first / double(clicks.size());
  state.counters["second_cpu_s"] = second;
}
BENCHMARK(BM_ReadingClicksOfATake)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
