// Dragging an element on a slide of 128 elements (hit tests, guides from
// every element, the commit and its merge into the drag's step, each
// frame) against one render of that slide by the card rasteriser.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "compositor/src/cards/draw.h"
#include "compositor/src/pictures/picture_cache.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/slides/canvas.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

SlideItem crowded_slide() {
  SlideItem slide;
  slide.id = 1;
  slide.title = "One hundred and twenty-eight things";
  for (std::uint64_t i = 1; i <= edits::kMaxSlideElements; ++i) {
    SlideElement e;
    e.id = i;
    e.kind = i % 3 == 0 ? ElementKind{ElementShape{}} : ElementKind{ElementText{fmt::format("Label {}", i)}};
    e.rect = {0.02 + 0.06 * double((i - 1) % 16), 0.1 + 0.1 * double((i - 1) / 16), 0.05, 0.06};
    e.basis = std::array<double, 2>{1920, 1080};
    slide.elements.push_back(e);
  }
  return slide;
}

EditorState crowded_session() {
  EditorState s;
  s.style = Style::defaults();
  s.project = Project::create("/nonexistent/recording", 10000, {});
  s.project.slides = {crowded_slide()};
  Slice card;
  card.slide = SlideRef{1, 5000, false};
  s.project.slices.push_back(card);
  s.clips = ClipCache::make(s.project.slices);
  edits::select_slide_clip(s, 1);
  return s;
}

void BM_DragOnACrowdedSlide(benchmark::State& state) {
  EditorState s = crowded_session();
  ui_kit::Host host;
  ui_kit::install(host);
  slide_elements::CanvasInput in;
  in.slide_id = 1;
  in.canvas = ui_kit::Rect::from_size({0, 0}, {960, 540});
  in.viewport = in.canvas;
  double clock = 0;
  std::vector<EditorEffect> effects;
  auto frame = [&](ui_kit::Vec2 at, bool down) {
    ui_kit::FrameInput input;
    input.time = clock += 1.0 / 60;
    input.screen = {960, 540};
    input.pointer = at;
    input.primary_down = down;
    ui_kit::Ui ui = host.begin_frame(input);
    (void)slide_elements::canvas(ui, s, in, effects);
    host.end_frame();
  };
  // Element 40 sits near the middle; press on it and start the drag.
  const ElementRect r = s.project.slides[0].elements[39].rect;
  ui_kit::Vec2 at{float((r[0] + r[2] / 2) * 960), float((r[1] + r[3] / 2) * 540)};
  s.begin_edit_group();  // the editor frame's group while the button is held
  frame(at, false);
  frame(at, true);
  for (int i = 0; i < 3; ++i) frame({at.x += 2, at.y}, true);
  float step = 1;
  for (auto _ : state) {
    if (at.x > 700 || at.x < 200) step = -step;
    at.x += step;
    frame(at, true);
  }
  if (s.journal.entries.size() != 1) state.SkipWithError("the drag is not one step");
  s.end_edit_group();
}
BENCHMARK(BM_DragOnACrowdedSlide)->Unit(benchmark::kMillisecond);

void BM_RenderTheCrowdedSlide(benchmark::State& state) {
  const SlideItem slide = crowded_slide();
  CardContext context;
  for (auto _ : state) {
    CardCanvas c = cards::draw_slide(context, slide, 1920, 1080, 0, nullptr, false);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_RenderTheCrowdedSlide)->Unit(benchmark::kMillisecond);

// The slide card's fit check of the crowded slide: worked out for a slide
// the card has not measured yet, and asked again in a frame where nothing
// changed.
void BM_FitCheckFirstTime(benchmark::State& state) {
  EditorState s = crowded_session();
  if (!saved_slides::wait_for_card_context(std::chrono::seconds(60))) state.SkipWithError("no card context");
  for (auto _ : state) {
    ui_kit::Host host;
    benchmark::DoNotOptimize(cards_ui::slide_words_fit(host, s, s.project.slides[0]));
  }
}
BENCHMARK(BM_FitCheckFirstTime)->Unit(benchmark::kMillisecond);

void BM_FitCheckUnchanged(benchmark::State& state) {
  EditorState s = crowded_session();
  if (!saved_slides::wait_for_card_context(std::chrono::seconds(60))) state.SkipWithError("no card context");
  ui_kit::Host host;
  (void)cards_ui::slide_words_fit(host, s, s.project.slides[0]);
  for (auto _ : state) benchmark::DoNotOptimize(cards_ui::slide_words_fit(host, s, s.project.slides[0]));
}
BENCHMARK(BM_FitCheckUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
