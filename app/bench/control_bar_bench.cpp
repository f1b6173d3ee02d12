// One repaint of the control bar as a recording pays for it every 16 ms: its
// 388 x 48 body with the drop shadow, the running time and a moving meter,
// against a bare fill of the same buffer (the anchor, measured in the same
// run). At display scales 1 and 2.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/src/capture/control_bar.h"
#include "app/src/native/canvas.h"
#include "app/src/native/painter.h"
#include "app/src/native/panel.h"
#include "base/testing/process_time.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro {
namespace {

// A bar with its stop shortcut and a meter that moves at every read.
std::shared_ptr<control_bar::ControlBarState> moving_bar() {
  auto bar = std::make_shared<control_bar::ControlBarState>();
  bar->has_level = true;
  bar->stop_label = "Ctrl+Alt+Shift+2";
  bar->level_source = [phase = 0.0f]() mutable {
    phase += 0.37f;
    return 0.05f + 0.4f * (0.5f + 0.5f * std::sin(phase));
  };
  return bar;
}

void BM_ControlBarRepaint(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  auto bar = moving_bar();
  auto canvas = canvas::create({0, 0, control_bar::kBarWidth, control_bar::kBarHeight},
                               std::make_shared<control_bar::ControlBarView>(bar));
  canvas->move_to(0, 0, control_bar::kBarWidth, control_bar::kBarHeight, scale);
  canvas->set_shadow(true);
  double elapsed = 0;
  for (auto _ : state) {
    bar->elapsed = (elapsed += 0.016);
    canvas->repaint();
    benchmark::DoNotOptimize(canvas->last_pixmap());
  }
}
BENCHMARK(BM_ControlBarRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The bar's own drawing alone (no shadow, nothing put on screen): what the
// view costs within the repaint.
void BM_ControlBarViewPaint(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  auto bar = moving_bar();
  auto canvas = canvas::create({0, 0, control_bar::kBarWidth, control_bar::kBarHeight},
                               std::make_shared<control_bar::ControlBarView>(bar));
  double elapsed = 0;
  for (auto _ : state) {
    bar->elapsed = (elapsed += 0.016);
    auto pixmap = canvas->paint(scale);
    benchmark::DoNotOptimize(pixmap);
  }
}
BENCHMARK(BM_ControlBarViewPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The anchor: the same buffer (body and shadow margin) filled once.
void BM_ControlBarBareFill(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  auto canvas = canvas::create({0, 0, control_bar::kBarWidth, control_bar::kBarHeight},
                               std::make_shared<control_bar::ControlBarView>(std::make_shared<control_bar::ControlBarState>()));
  canvas->move_to(0, 0, control_bar::kBarWidth, control_bar::kBarHeight, scale);
  canvas->set_shadow(true);
  const double margin = canvas->margin() / scale;
  const double w = control_bar::kBarWidth + 2 * margin, h = control_bar::kBarHeight + 2 * margin;
  for (auto _ : state) {
    auto p = Painter::create(static_cast<std::uint32_t>(std::ceil(w * scale)),
                             static_cast<std::uint32_t>(std::ceil(h * scale)), static_cast<float>(scale));
    style::fill_round_rect(*p, {0, 0, w, h}, 0, 0xFF1D1B1B);
    Pixmap out = std::move(*p).finish();
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(BM_ControlBarBareFill)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);


// The bar as a recording shows it: a real panel on a private X server with a
// compositing manager, repainted and put on screen as its 16 ms timer does,
// each put waited for. `core_share` is the process's processor time per
// 16 ms (1 = a whole core).
double process_cpu_seconds() { return test::rusage_cpu_seconds(); }

void BM_ControlBarShownRepaint(benchmark::State& state) {
  platform::testing::XvfbOptions o;
  o.compositor = true;
  auto server = platform::testing::XvfbServer::start(o);
  if (!server) {
    state.SkipWithError("no private X server");
    return;
  }
  panel::set_display_source(panel::system_display_source());
  auto bar = moving_bar();
  double cpu = 0;
  {
    const Rect frame{200, 100, control_bar::kBarWidth, control_bar::kBarHeight};
    auto canvas = canvas::create(frame, std::make_shared<control_bar::ControlBarView>(bar));
    auto p = panel::create(frame, 2, false, canvas, {});
    if (p->window == 0) {
      state.SkipWithError("no panel window");
      return;
    }
    canvas->set_shadow(true);
    panel::show(p, false);
    platform::panels::sync();
    double elapsed = 0;
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) {
      bar->elapsed = (elapsed += 0.016);
      canvas->repaint();
      platform::panels::sync();
    }
    cpu = process_cpu_seconds() - cpu0;
  }
  platform::panels::dispatch_pending();
  state.counters["core_share"] = cpu / (double(state.iterations()) * 0.016);
}
BENCHMARK(BM_ControlBarShownRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
