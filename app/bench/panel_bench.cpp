// A full-display panel painted as the area cover paints it (the desktop
// dimmed around a rounded hole, a frame around the hole) and put on screen
// through MIT-SHM, against the same window shown with a bare fill of the same
// buffer (the anchor). Each iteration waits until the X server has taken the
// pixels. Runs on a private Xvfb, with and without a compositing manager.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/src/native/painter.h"
#include "app/src/native/panel.h"
#include "platform/src/panels/ignored_events.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro {
namespace {

class CoverView : public PanelView {
 public:
  void draw(Frame& f) override {
    const Rect hole{480, 270, 960, 540};
    style::fill_with_hole(f.painter, f.body, hole, 10, 0x73000000);
    style::stroke_round_rect(f.painter, {hole.x - 2, hole.y - 2, hole.width + 4, hole.height + 4}, 12, 2,
                             0xFFFFFFFF);
  }
};

std::unique_ptr<platform::testing::XvfbServer> server_for(bool compositor) {
  platform::testing::XvfbOptions o;
  o.width = 1920;
  o.height = 1080;
  o.compositor = compositor;
  auto s = platform::testing::XvfbServer::start(o);
  return s ? std::move(*s) : nullptr;
}

void BM_AreaCoverPaintAndPut(benchmark::State& state) {
  auto server = server_for(state.range(0) != 0);
  if (!server) {
    state.SkipWithError("no private X server");
    return;
  }
  panel::set_display_source(panel::system_display_source());
  {
    auto canvas = canvas::create({0, 0, 1920, 1080}, std::make_shared<CoverView>());
    auto p = panel::create({0, 0, 1920, 1080}, 0, false, canvas, {.click_through = true, .covers_display = true});
    if (p->window == 0) {
      state.SkipWithError("no panel window");
      return;
    }
    panel::show(p, false);
    platform::panels::sync();
    for (auto _ : state) {
      canvas->repaint();
      platform::panels::sync();
    }
  }
  platform::panels::dispatch_pending();
}

void BM_BareFillAndPut(benchmark::State& state) {
  auto server = server_for(state.range(0) != 0);
  if (!server) {
    state.SkipWithError("no private X server");
    return;
  }
  platform::panels::IgnoredEvents events;
  platform::panels::WindowOptions o;
  o.covers_display = true;
  auto window = platform::panels::Window::create(o, &events);
  if (!window) {
    state.SkipWithError("no panel window");
    return;
  }
  (*window)->set_geometry(0, 0, 1920, 1080);
  (*window)->show();
  std::vector<std::uint32_t> buffer(std::size_t(1920) * 1080);
  std::uint32_t colour = 0x73000000;
  for (auto _ : state) {
    std::fill(buffer.begin(), buffer.end(), colour);
    colour ^= 1;  // not a constant the compiler may keep
    (*window)->present(reinterpret_cast<const std::uint8_t*>(buffer.data()), 1920, 1080);
    platform::panels::sync();
  }
  window->reset();
  platform::panels::dispatch_pending();
}

BENCHMARK(BM_BareFillAndPut)->Arg(1)->Arg(0)->ArgName("compositor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaCoverPaintAndPut)->Arg(1)->Arg(0)->ArgName("compositor")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
