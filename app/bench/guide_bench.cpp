// The first-run guide's welcome step built and tessellated headless at
// 1280 × 820 in the middle of its animation, against the kit's settings
// screen (40 setting rows with toggles in the installed fonts) measured in
// the same run as the anchor. Each benchmark runs on the calling thread.
#include <benchmark/benchmark.h>

#include <string>

#include "app/src/settings/settings.h"
#include "app/src/ui/onboarding/onboarding.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"

namespace palvoro::onboarding {
namespace {

using namespace ui_kit;

void BM_KitSettingsScreen(benchmark::State& state) {
  Host host;
  install(host);
  FrameInput in;
  in.screen = {1280, 800};
  in.pointer = {400, 300};
  bool values[40] = {};
  for (int i = 0; i < 40; i += 3) values[i] = true;
  std::string labels[40];
  for (int i = 0; i < 40; ++i) labels[i] = "Setting number " + std::to_string(i) + " with a description";
  int mode = 1;
  for (auto _ : state) {
    in.time += 1.0 / 60;
    Ui root = host.begin_frame(in);
    paint_window_background(root);
    Ui ui = root.child(Rect{{24, 16}, {620, 800}});
    ui.set_spacing({8, 0});
    setting_row(SettingRow("Capture"), ui, [&](Ui& cell) {
      Segmented(mode).option(0, "Display").option(1, "Window").option(2, "Area").ui(cell);
    });
    for (int i = 0; i < 40; ++i) {
      setting_row(SettingRow(labels[i]), ui, [&](Ui& cell) {
        Toggle t;
        t.on = &values[i];
        return toggle(cell, t);
      });
    }
    host.end_frame();
    benchmark::DoNotOptimize(host.vertex_count());
  }
  state.counters["vertices"] = double(host.vertex_count());
}
BENCHMARK(BM_KitSettingsScreen);

// The welcome step at a moment of the zoom (p ≈ 0.3), the clock held still
// so every frame draws the same picture; the first frames (font baking,
// column heights) run before timing.
void BM_GuideWelcome(benchmark::State& state) {
  Host host;
  install(host);
  FrameInput in;
  in.screen = {1280, 820};
  in.time = 2.1;
  OnboardingState guide = OnboardingState::first_run_from_start();
  settings::Settings s = settings::Settings::defaults();
  OnboardingInputs inputs;
  inputs.snapshot.statuses = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  for (int i = 0; i < 5; ++i) {
    Ui ui = host.begin_frame(in);
    show(guide, ui, inputs, s);
    host.end_frame();
  }
  for (auto _ : state) {
    in.time += 1e-6;
    Ui ui = host.begin_frame(in);
    benchmark::DoNotOptimize(show(guide, ui, inputs, s));
    host.end_frame();
    benchmark::DoNotOptimize(host.vertex_count());
  }
  state.counters["vertices"] = double(host.vertex_count());
}
BENCHMARK(BM_GuideWelcome);

}  // namespace
}  // namespace palvoro::onboarding
