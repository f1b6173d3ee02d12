// The settings screen's Recording page with "More settings" open, built and
// tessellated headless at 1280 × 820, beside the kit's settings-screen
// benchmark (built into this binary) as the anchor of the same run. Also
// counts the frames that still ask for a repaint once nothing moves.
#include <benchmark/benchmark.h>

#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::settings_view {
namespace {

struct Rig {
  ui_kit::Host host;
  ui_kit::FrameInput in;
  settings::Settings s = settings::Settings::defaults();
  AppStatus status;
  PageContext ctx;
  SettingsView view = SettingsView::create(SettingsPage::Recording);
  Rig() {
    ui_kit::install(host);
    in.screen = {1280, 820};
    in.pointer = {-1e6f, -1e6f};
    s.speaker_notes = true;
    s.system_audio_apps = {{"org.mozilla.firefox", "Firefox"}, {"com.spotify.Client", "Spotify"}};
    s.area_presets = {{"Browser window", {120, 80, 1280, 720}, std::nullopt}};
    ctx.version = "0.3.3";
    frame();
    // Scroll to "More settings", open it, and scroll back to the top.
    in.pointer = {700, 400};
    in.scroll = {0, -100000};
    frame();
    in.scroll = {};
    frame();
    if (const auto* n = host.find_access("More settings")) {
      in.pointer = n->rect.center();
      frame();
      in.primary_down = true;
      frame();
      in.primary_down = false;
      frame();
    }
    in.pointer = {700, 400};
    in.scroll = {0, 100000};
    frame();
    in.scroll = {};
    in.pointer = {-1e6f, -1e6f};
    for (int i = 0; i < 30; ++i) frame();  // let every animation end
  }
  bool frame() {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    draw(view, ui, s, status, ctx);
    host.end_frame();
    return host.repaint_requested();
  }
};

void BM_SettingsRecordingPageMoreOpen(benchmark::State& state) {
  Rig rig;
  std::int64_t repaints = 0;
  for (auto _ : state) {
    repaints += rig.frame();
    benchmark::DoNotOptimize(rig.host.vertex_count());
  }
  state.counters["vertices"] = double(rig.host.vertex_count());
  state.counters["repaint_asks"] = double(repaints);
  state.counters["fewer_settings_shown"] = rig.host.find_access("Fewer settings") ? 1 : 0;
}
BENCHMARK(BM_SettingsRecordingPageMoreOpen);

}  // namespace
}  // namespace palvoro::settings_view
