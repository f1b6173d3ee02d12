// The Saved choices of the add-a-slide panel over a library of 50 templates:
// frames drawn until every card has its picture, with the slowest frame
// reported ("max_frame_ms", to hold under 33 ms), against the anchor of one
// slide picture rendered by the card rasteriser at the cards' size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "compositor/src/cards/draw.h"
#include "compositor/src/pictures/picture_cache.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/templates.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

SlideItem sample_slide(int i) {
  SlideItem slide;
  slide.template_ = static_cast<SlideTemplate>(i % 6);
  slide.title = fmt::format("Saved slide {}", i);
  slide.body = "A line of words under the title";
  slide.points = {"First point", "Second point"};
  return slide;
}

// A data folder of its own holding 50 saved templates.
fs::path fifty_templates() {
  static const fs::path data = [] {
    const fs::path d = fs::temp_directory_path() / fmt::format("saved-slides-bench-{}", ::getpid());
    fs::remove_all(d);
    fs::create_directories(d);
    ::setenv("XDG_DATA_HOME", d.c_str(), 1);
    for (int i = 0; i < 50; ++i) {
      (void)slide_templates::save(saved_slides::library(), fmt::format("Template {}", i), sample_slide(i), false, 0,
                                  std::nullopt, {true, false, false});
    }
    return d;
  }();
  return data;
}

void BM_SavedListFillsItsPictures(benchmark::State& state) {
  (void)fifty_templates();
  double worst = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    ui_kit::Host host;  // nothing kept from the last round
    ui_kit::install(host);
    Editor editor{EditorOptions{}};
    EditorState s;
    s.style = Style::defaults();
    s.project = Project::create("/nonexistent/recording", 10000, {});
    s.clips = ClipCache::make(s.project.slices);
    editor.project.emplace(std::move(s));
    edits::open_slide_preview(*editor.project, 0, false);
    double clock = 0;
    {
      // The window is up before the list shows: its fonts are baked, with
      // the options glyph the timeline's header always draws (a glyph met
      // for the first time makes the kit bake its font atlas again, about
      // 50 ms, which no list frame pays in the editor).
      ui_kit::FrameInput input;
      input.time = clock;
      ui_kit::Ui ui = host.begin_frame(input);
      ui_kit::wrapped_text(ui, "No saved templates yet", ui_kit::font(1, 13), {});
      ui_kit::wrapped_text(ui, "Refresh saved templates", ui_kit::font(0, 12), {});
      ui_kit::wrapped_text(ui, "Number \u00b7 Project logo", ui_kit::font(0, 11), {});
      (void)ui_kit::button_ui(ui, ui_kit::KitButton::icon_button("\xEE\x87\xBE", "Timeline options"));
      host.end_frame();
      input.time = clock += 1.0 / 60;
      (void)host.begin_frame(input);  // the atlas is baked again here, before the list
      host.end_frame();
    }
    for (int f = 0; f < 1000000; ++f) {
      ui_kit::FrameInput input;
      input.time = clock += 1.0 / 60;
      input.screen = {360, 4000};
      const auto began = std::chrono::steady_clock::now();
      ui_kit::Ui ui = host.begin_frame(input);
      saved_slides::show_list(ui, editor);
      const bool more = host.repaint_requested() || host.repaint_after().has_value();
      host.end_frame();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
      ++frames;
      if (!more && f > 0) break;
    }
  }
  state.counters["max_frame_ms"] = worst;
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SavedListFillsItsPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListFiftyTemplates(benchmark::State& state) {
  (void)fifty_templates();
  for (auto _ : state) benchmark::DoNotOptimize(slide_templates::list(saved_slides::library()));
}
BENCHMARK(BM_ListFiftyTemplates)->Unit(benchmark::kMillisecond);

void BM_OneSlidePictureAnchor(benchmark::State& state) {
  CardContext ctx;
  const SlideItem slide = sample_slide(1);
  for (auto _ : state) {
    auto bitmap = cards::render_slide_thumbnail(ctx, slide, 384, 216, 0, {}, ~std::uint64_t{0}, true);
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}
BENCHMARK(BM_OneSlidePictureAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
