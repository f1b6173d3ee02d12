// Card rasteriser: a title slide with text, a logo and a picture at several
// canvas sizes, one shadowed card with text, and the anchor: a plain fill of
// the same canvas (the least any drawing of it costs).

#include <benchmark/benchmark.h>

#include <algorithm>

#include "compositor/src/cards/callout_card.h"
#include "compositor/src/cards/callout_line.h"
#include "compositor/src/cards/label_chip.h"
#include "compositor/src/cards/slide_layout.h"

namespace palvoro {
namespace {

RgbaPicture bench_picture(std::uint32_t w, std::uint32_t h) {
  RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = std::uint8_t(i * 37 % 251);
  return p;
}

void BM_CardFillAnchor(benchmark::State& state) {
  const auto w = std::uint64_t(state.range(0)), h = w * 9 / 16;
  for (auto _ : state) {
    CardCanvas c(w, h);
    raster::fill_round_rect(c, {0, 0, float(w), float(h)}, 0, LinearColor{0.5f, 0.5f, 0.5f, 1});
    benchmark::DoNotOptimize(c.pixels.data());
  }
}
BENCHMARK(BM_CardFillAnchor)->Arg(960)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

// The memory alone: the canvas allocated and every pixel set to one colour
// (no rasterising; unaffected by how the shapes are drawn).
void BM_CanvasAnchor(benchmark::State& state) {
  const auto w = std::uint64_t(state.range(0)), h = w * 9 / 16;
  for (auto _ : state) {
    CardCanvas c(w, h);
    std::fill(c.pixels.begin(), c.pixels.end(), CardPixel{0.5f, 0.5f, 0.5f, 1});
    benchmark::DoNotOptimize(c.pixels.data());
  }
}
BENCHMARK(BM_CanvasAnchor)->Arg(1920)->Unit(benchmark::kMillisecond);

// The image slide: background, caption, shadowed picture, plus a logo drawn
// as a picture in the corner.
void BM_SlideWithPictureAndLogo(benchmark::State& state) {
  CardContext ctx;
  const auto w = std::uint32_t(state.range(0)), h = w * 9 / 16;
  SlideItem s;
  s.template_ = SlideTemplate::Image;
  s.body = "Record once, edit like a document, export everywhere";
  const auto pic = std::make_shared<const RgbaPicture>(bench_picture(1600, 1000));
  const auto logo = std::make_shared<const RgbaPicture>(bench_picture(256, 256));
  const SlidePalette pal = SlidePalette::for_theme(0, 0);
  for (auto _ : state) {
    CardCanvas c = cards::draw_slide(ctx, s, w, h, 0, pic, false);
    const float u = cards::layout_unit(float(w), float(h));
    cards::draw_shape(ctx, c, card_shape::Picture{5 * u, 5 * u, 10 * u, 10 * u, logo}, 0, 0, nullptr, pal, nullptr);
    benchmark::DoNotOptimize(c.pixels.data());
  }
}
BENCHMARK(BM_SlideWithPictureAndLogo)->Arg(960)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

void BM_TitleSlide(benchmark::State& state) {
  CardContext ctx;
  const auto w = std::uint32_t(state.range(0)), h = w * 9 / 16;
  SlideItem s;
  s.template_ = SlideTemplate::Title;
  s.title = "Ship product demos in minutes";
  s.body = "Record once, edit like a document";
  for (auto _ : state) {
    CardCanvas c = cards::draw_slide(ctx, s, w, h, 0, nullptr, false);
    benchmark::DoNotOptimize(c.pixels.data());
  }
}
BENCHMARK(BM_TitleSlide)->Arg(1920)->Unit(benchmark::kMillisecond);

// One card of 520 x 160 with its soft shadow and two lines of text.
void BM_ShadowedCard(benchmark::State& state) {
  CardContext ctx;
  CardTextStyle st;
  st.size = 28;
  st.weight = 600;
  const CardText t = raster::layout_text(ctx.fonts(), "Click Export to share the finished video", st, 440.0f);
  for (auto _ : state) {
    CardCanvas c(600, 240);
    raster::soft_shadow(c, {40, 44, 520, 160}, 18, 24, 0.35f);
    raster::fill_round_rect(c, {40, 40, 520, 160}, 18, LinearColor{1, 1, 1, 1});
    raster::draw_text(ctx.fonts(), c, t, 80, 70, LinearColor{0.02f, 0.02f, 0.02f, 1});
    benchmark::DoNotOptimize(c.pixels.data());
  }
}
BENCHMARK(BM_ShadowedCard)->Unit(benchmark::kMillisecond);

// The click label chip at the scale of a 1080p frame.
void BM_ClickChip(benchmark::State& state) {
  CardContext ctx;
  const cards::ChipColours colours{{0.02f, 0.02f, 0.02f, 1}, {1, 1, 1, 1}, {1, 0.4f, 0.2f, 1}};
  for (auto _ : state) {
    CardImage im = cards::render_label_chip(ctx.fonts(), "CLICK", "Save button", 2, colours);
    benchmark::DoNotOptimize(im.pixels.data());
  }
}
BENCHMARK(BM_ClickChip)->Unit(benchmark::kMillisecond);

// A curved callout line 400 px across with its halo and arrow end.
void BM_CalloutLine(benchmark::State& state) {
  cards::LineArt art;
  art.to = {400, 180};
  art.shape = {cards::LineShapeKind::Curved, 0.15f};
  art.end = LineEnd::Arrow;
  art.unit = 2;
  for (auto _ : state) {
    CardImage im = cards::draw_callout_line(art);
    benchmark::DoNotOptimize(im.pixels.data());
  }
}
BENCHMARK(BM_CalloutLine)->Unit(benchmark::kMillisecond);

// One callout card at 1080p (24 px text) with its soft shadow, number badge,
// title and detail, by size factor (1, 2 and 4 x the 1080p size).
void BM_CalloutCard(benchmark::State& state) {
  CardContext ctx;
  WordsCard card;
  card.look = CalloutLook::Label;
  card.text = "Open the export menu";
  card.detail = "then pick a preset";
  card.step = CardStep{2, 5};
  card.em = 24 * float(state.range(0));
  card.max_w = 806 * float(state.range(0));
  card.palette = cards::card_palette(CalloutLook::Label, CalloutColorKind::Auto, 0, {});
  card.nub = CardNub{NubSide::Top, 0.5f};
  for (auto _ : state) {
    CardImage im = raster::draw_callout(ctx.fonts(), card);
    benchmark::DoNotOptimize(im.pixels.data());
  }
}
BENCHMARK(BM_CalloutCard)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A numbered ring mark around a 200 x 60 px element at 1080p.
void BM_RingMark(benchmark::State& state) {
  CardContext ctx;
  const CardPalette pal = cards::card_palette(CalloutLook::Ring, CalloutColorKind::Auto, 0, {});
  for (auto _ : state) {
    CardImage im = raster::draw_mark(ctx.fonts(), marks::Ring{200, 60, false, 1, 3u}, 24.0f / 17, pal);
    benchmark::DoNotOptimize(im.pixels.data());
  }
}
BENCHMARK(BM_RingMark)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
