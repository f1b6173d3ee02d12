// Planning a launch pack for an hour-long edit: 9,000 spoken words, 2,000
// clicks, a few hundred cuts, zooms and markers.

#include <benchmark/benchmark.h>

#include <random>

#include "project/src/document.h"
#include "project/src/launch/plan.h"
#include "project/src/transcript/word.h"

namespace palvoro {
namespace {

// Holds what the planner reads, with word, click and key times all measured on the recording.
struct HourLongEdit {
  Project project;
  std::vector<Word> words;
  LaunchSignals signals;
};

HourLongEdit make_edit() {
  HourLongEdit e;
  // The fixed seed repeats the same edit on every run. Words, clicks, keys and zooms draw from
  // this one generator in turn, so an added draw changes everything after it.
  std::mt19937 rng(7);
  // 65 minutes of recording, 200 slices with short cuts between them, which
  // leaves about an hour of output.
  const double recording = 65 * 60000.0;
  // 3,900,000 ms over 200 pieces is 19,500 ms each; dropping the last 1,500 ms leaves 18 s, and
  // 200 of those make the hour.
  const double piece = recording / 200;
  for (int i = 0; i < 200; ++i) {
    double a = piece * i, b = piece * (i + 1) - 1500;
    e.project.slices.push_back(Slice::source(a, b));
    // True for i = 20, 60, 100, 140 and 180, which adds five cards with no source time of their
    // own.
    if (i % 40 == 20) {
      Slice card = Slice::source(b, b);
      card.slide = SlideRef{static_cast<std::uint64_t>(i), 4000, false};
      e.project.slices.push_back(card);
    }
  }
  const char* vocabulary[] = {"so", "the", "export", "um", "settings", "open", "click", "here", "project", "you",
                              "know", "next", "and", "this", "button", "works."};
  // Both bounds are inclusive, so 15 must remain the last index of the 16-word vocabulary.
  std::uniform_int_distribution<int> pick(0, 15);
  double t = 2000;
  for (int i = 0; i < 9000; ++i) {
    Word w;
    w.text = vocabulary[pick(rng)];
    w.start_ms = t;
    w.end_ms = t + 280;
    // Forty words take 39 * 360 + 2600 = 16,640 ms, so 9,000 end near 3,746,000 ms, still within
    // the recording.
    t += i % 40 == 39 ? 2600 : 360;  // sentences and the odd pause
    e.words.push_back(w);
  }
  std::uniform_real_distribution<double> anywhere(0, recording);
  for (int i = 0; i < 2000; ++i) e.signals.click_times_ms.push_back(anywhere(rng));
  for (int i = 0; i < 3000; ++i) e.signals.key_times_ms.push_back(anywhere(rng));
  for (int i = 0; i < 300; ++i) {
    ZoomItem z;
    z.id = static_cast<std::uint64_t>(i + 1);
    z.source_start_ms = anywhere(rng);
    z.source_end_ms = z.source_start_ms + 4000;
    z.level = 2;
    e.project.zooms.push_back(z);
  }
  for (int i = 0; i < 12; ++i) {
    Marker m;
    m.source_ms = 300000.0 * i + 1000;
    m.label = "Part " + std::to_string(i);
    e.project.markers.push_back(m);
  }
  return e;
}

void BM_LaunchPlanHourLongEdit(benchmark::State& state) {
  const HourLongEdit e = make_edit();
  for (auto _ : state) {
    // Building the edit stays outside the loop, so only planning and the release of the plan are
    // timed.
    LaunchPlan plan = launch::plan(e.project, e.words, "en", e.signals);
    benchmark::DoNotOptimize(plan);
  }
  state.counters["output_min"] = timeline::total_ms(e.project.slices) / 60000;
}
BENCHMARK(BM_LaunchPlanHourLongEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
