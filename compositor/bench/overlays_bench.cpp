// Captions per frame over a 10-minute transcript: for each output frame the
// block shown, the word reveal, and the caption picture (the shaping is
// cached per block, so a block is shaped once and then only drawn).

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/src/overlays/captions.h"

namespace palvoro {
namespace {

// A word every 400 ms, eight words to a block: about 190 blocks of two
// lines at 1080p.
std::vector<CaptionBlock> transcript_blocks(double seconds) {
  static const char* kWords[] = {"Open",   "the",      "settings", "panel", "and",     "choose",
                                 "export", "options,", "then",     "click", "record.", "Everything"};
  std::vector<CaptionBlock> blocks;
  const int words = int(seconds / 0.4);
  for (int i = 0; i < words; i += 8) {
    CaptionBlock b;
    for (int j = i; j < std::min(i + 8, words); ++j) {
      b.words.push_back({kWords[j % 12], j * 400.0, j * 400.0 + 380});
    }
    b.anchor_ms = b.words.front().start_ms;
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void BM_CaptionPerFrame10Min(benchmark::State& state) {
  const std::vector<CaptionBlock> blocks = transcript_blocks(600);
  CaptionStyle style;
  CaptionRenderer r = captions::make_renderer();
  const float max_width = 520;  // narrow enough for two lines
  double t_ms = 0;
  std::size_t drawn = 0;
  for (auto _ : state) {
    const std::optional<CaptionFrame> f = captions::frame_at(blocks, t_ms, t_ms, style);
    if (f) {
      const CaptionPicture pic = captions::draw(r, blocks[f->block], *f, style, 1, max_width);
      benchmark::DoNotOptimize(pic.pixels.data());
      ++drawn;
    }
    t_ms += 1000.0 / 60;
    if (t_ms >= 600000) t_ms = 0;
  }
  state.counters["frames_with_caption"] = double(drawn);
  state.counters["lines"] = r.layout ? double(r.layout->lines.size()) : 0;
}
BENCHMARK(BM_CaptionPerFrame10Min)->Unit(benchmark::kMillisecond)->Iterations(36000);

}  // namespace
}  // namespace palvoro
