#pragma once
// Captions burnt into frames: which block shows at a time and how far its
// words are revealed, the caption colours, the shaped and rasterised layout of
// a block (cached by a key of everything that changes it), and the caption
// picture (pill, soft shadow, highlight box and text) in straight-alpha RGBA.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compositor/src/scene/caption_cues.h"
#include "compositor/src/style/captions.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {

// A caption block: its words in reading order, the anchor, the lane
// (speech 0, narration 1 = `from_narration`) and the sound-label flag.
using CaptionBlock = CaptionCue;

struct WordReveal {
  float opacity = 1;
  float rise = 0;  // px at 1080 rows, downwards
  bool operator==(const WordReveal&) const = default;
};

struct CaptionFrame {
  std::vector<WordReveal> reveal;
  std::size_t block = 0;
  std::size_t current = 0;
  float opacity = 1;
  bool whole_line_sound = false;
  CaptionGrowth growth = CaptionGrowth::EntireLine;
};

struct CaptionPalette {
  Color text, highlight, on_box, pill;
};

struct CaptionWordImage {
  std::vector<std::uint8_t> coverage;  // width x height, row-major
  std::size_t line = 0;
  int left = 0, top = 0, width = 0, height = 0;
  float ink_left = 0, ink_right = 0;
};

struct CaptionLine {
  float top = 0, bottom = 0, left = 0, width = 0;
};

struct CaptionLayout {
  std::vector<CaptionWordImage> words;
  std::vector<CaptionLine> lines;
};

struct CaptionPicture {
  std::vector<std::uint8_t> pixels;  // RGBA8, straight alpha
  std::uint32_t width = 0, height = 0;
  std::uint32_t layout_width = 0, layout_height = 0;
};

struct CaptionRenderer {
  std::unique_ptr<text::FontSystem> fonts;
  std::optional<CaptionLayout> layout;
  std::uint64_t key = 0;
  std::uint32_t width = 0, height = 0;
  float pad_x = 0, pad_y = 0, radius = 0;
};

namespace captions {

double block_start_ms(const CaptionBlock& b);

// The block of that lane shown at t and the time its display ends.
std::optional<std::pair<std::size_t, double>> block_at(std::span<const CaptionBlock> blocks, int lane, double t);
float block_alpha(std::span<const CaptionBlock> blocks, std::size_t index, double t, CaptionEntrance entrance);
std::vector<WordReveal> word_reveal(std::span<const CueWord> words, double t, CaptionEntrance entrance);
// `source_time` only while the recording itself is on screen.
std::optional<CaptionFrame> frame_at(std::span<const CaptionBlock> blocks, std::optional<double> source_time,
                                     double output_time, const CaptionStyle& style);
CaptionPalette palette(const CaptionStyle& style);

CaptionRenderer make_renderer();
void shape(CaptionRenderer& r, const CaptionBlock& block, const CaptionStyle& style, float scale, float max_width_px);
CaptionPicture draw(CaptionRenderer& r, const CaptionBlock& block, const CaptionFrame& frame, const CaptionStyle& style,
                    float scale, float max_width_px);
std::pair<std::uint32_t, std::uint32_t> measure(CaptionRenderer& r, const CaptionBlock& block,
                                                const CaptionStyle& style, float scale, float max_width_px);
CaptionPicture draw_full(CaptionRenderer& r, const CaptionBlock& block, std::size_t current, const CaptionStyle& style,
                         float scale, float max_width_px);
// Builds a renderer and draws the first block once, so that its fonts and
// glyphs are ready before an export's first frame.
CaptionRenderer warm_up(const CaptionBlock& first, const CaptionStyle& style, std::uint32_t width,
                        std::uint32_t height);

}  // namespace captions
}  // namespace palvoro
