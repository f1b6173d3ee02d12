// The kit's font atlas once a screen's texts are baked: the kit's text
// styles showing project names, with the installed faces the desktop names
// merged in for what the kit's own faces lack. The anchor is the same screen
// with Latin names alone; the other names carry an emoji (from the colour
// emoji face's one large strike) and a Hebrew word. Reported for each: the
// time from the fonts given to the last bake, the atlas's pixels and the
// faces' glyph and character tables (their lookups run to the highest
// character a face holds).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::ui_kit {
namespace {

void bake_screen(benchmark::State& state, const std::vector<std::string>& names) {
  std::uint64_t pixels = 0, tables = 0;
  for (auto _ : state) {
    Host h;
    install(h);
    std::uint64_t generation = 0;
    for (int frame = 0; frame < 8; ++frame) {
      Ui ui = h.begin_frame({});
      float y = 0;
      for (const TextStyle style : {TextStyle::Small, TextStyle::Body, TextStyle::Button, TextStyle::Title,
                                    TextStyle::Heading, TextStyle::Display})
        for (const std::string& name : names) ui.text({0, y += 20}, name, text_style(style), Color::rgb(0xFFFFFF));
      h.end_frame();
      if (frame > 0 && h.font_atlas_generation() == generation) break;
      generation = h.font_atlas_generation();
    }
    const ImFontAtlas* atlas = h.context()->IO.Fonts;
    pixels = std::uint64_t(atlas->TexWidth) * std::uint64_t(atlas->TexHeight) * 4;
    tables = 0;
    for (const ImFont* f : atlas->Fonts)
      tables += std::uint64_t(f->Glyphs.size_in_bytes() + f->IndexLookup.size_in_bytes() + f->IndexAdvanceX.size_in_bytes());
  }
  state.counters["atlas_MiB"] = double(pixels) / (1 << 20);
  state.counters["tables_MiB"] = double(tables) / (1 << 20);
}

void BM_KitScreenLatinNames(benchmark::State& state) {
  bake_screen(state, {"Launch demo", "Onboarding tour", "Release notes"});
}
BENCHMARK(BM_KitScreenLatinNames)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KitScreenEmojiAndHebrewNames(benchmark::State& state) {
  bake_screen(state, {"\U0001F680 Launch demo", "Onboarding \U0001F389 tour", "\u05E9\u05DC\u05D5\u05DD release"});
}
BENCHMARK(BM_KitScreenEmojiAndHebrewNames)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace palvoro::ui_kit
