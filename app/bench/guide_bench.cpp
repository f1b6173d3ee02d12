// The first-run guide's welcome step built and tessellated headless at
// 1280 × 820 in the middle of its animation. The anchor is the kit's
// settings-screen benchmark (BM_SettingsScreen), built into the same
// program and measured in the same run. Each benchmark runs on the calling
// thread.
#include <benchmark/benchmark.h>

#include <string>

#include "app/src/settings/settings.h"
#include "app/src/ui/onboarding/onboarding.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding {
namespace {

using namespace ui_kit;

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
