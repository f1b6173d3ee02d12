// Reading a full style value (every key present, optional values set) and
// writing it back; and the copy and comparison the inspector does per frame.

#include <benchmark/benchmark.h>

#include "compositor/src/style/style.h"

namespace palvoro {
namespace {

Style full_style() {
  Style s;
  s.background.choice = Background::Gradient{{{Color::rgba(1, 0, 0), 0.0f}, {Color::rgba(0, 1, 0), 0.5f},
                                              {Color::rgba(0, 0, 1), 1.0f}},
                                             30.0f};
  s.cursor.movement_spring = SpringConfig{};
  s.cursor.hide_when_idle_ms = 3000;
  s.cursor.loop_before_end_ms = 500;
  s.cursor.stop_before_end_ms = 200;
  s.cursor.colors = CursorColors{Color::rgba(1, 1, 1), Color::rgba(0, 0, 0), Color::rgba(1, 0, 0), Color::rgba(0, 1, 0)};
  s.audio.music.path = "music/theme.mp3";
  s.audio.music.queue = {{"music/a.mp3"}, {"music/b.mp3"}};
  s.audio.clicks.custom.click = "sounds/click.wav";
  s.audio.clicks.custom.whoosh = "sounds/whoosh.wav";
  s.captions.position01 = Pair32{0.5f, 0.9f};
  s.captions.theme = SlideTheme::Midnight;
  s.camera.position = Pair64{0.8, 0.2};
  s.camera.split.ratio = 0.6;
  s.camera.cutout.aspect = 0.75;
  s.camera.background.choice = CameraBackground::Solid{Color::rgba(0.1f, 0.2f, 0.3f)};
  s.camera.hide_during_silence_ms = 1500;
  s.camera.lut = LutRef{LutRef::Builtin{"warm"}};
  s.camera.presenter = PresenterStyle{"look-42", "Ada"};
  s.overlays.shortcuts.hidden = {"⌘Z", "⌘C", "⌘V"};
  s.motion = MotionStyle::defaults();
  s.motion.cuts = Transition{Move::Fade, 160};
  s.cards.line = CalloutLine::Curved;
  s.cards.palette = SlideTheme::Paper;
  s.slide_branding.logo = Logo{"brand/logo.svg", LogoPosition::TopRight, 1.2, LogoMotion::Fade, false};
  SlideElement e;
  e.id = 1;
  e.kind = ElementText{"Palvoro"};
  e.rect = {0.05, 0.9, 0.2, 0.05};
  s.slide_branding.on_every_slide = {e};
  s.slide_theme = SlideTheme::Stage;
  return s;
}

// The reader consumes the value it is given; the copy it is handed is made
// outside the timed part (and measured on its own below).
void BM_StyleReadFullValue(benchmark::State& state) {
  const json::Value value = full_style().to_value();
  for (auto _ : state) {
    state.PauseTiming();
    json::Value copy = value;
    state.ResumeTiming();
    auto s = Style::from_value(std::move(copy));
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_StyleReadFullValue)->Unit(benchmark::kMicrosecond);

void BM_StyleValueCopy(benchmark::State& state) {
  const json::Value value = full_style().to_value();
  for (auto _ : state) {
    json::Value copy = value;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_StyleValueCopy)->Unit(benchmark::kMicrosecond);

void BM_StyleWriteFullValue(benchmark::State& state) {
  const Style style = full_style();
  for (auto _ : state) {
    json::Value v = style.to_value();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_StyleWriteFullValue)->Unit(benchmark::kMicrosecond);

void BM_StyleReadAndWriteBack(benchmark::State& state) {
  const json::Value value = full_style().to_value();
  for (auto _ : state) {
    state.PauseTiming();
    json::Value copy = value;
    state.ResumeTiming();
    auto s = Style::from_value(std::move(copy));
    json::Value back = s->to_value();
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_StyleReadAndWriteBack)->Unit(benchmark::kMicrosecond);

void BM_StyleCloneAndCompare(benchmark::State& state) {
  const Style style = full_style();
  for (auto _ : state) {
    Style copy = style;
    bool same = copy.eq(style);
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_StyleCloneAndCompare)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
