#pragma once
// Turning an edit into the outline of an interactive demo: the steps a
// viewer clicks through, with their captions, pictures and hotspots, and the
// intro and outro taken from the narration.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/callouts.h"
#include "project/src/demo_settings.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"
#include "project/src/zooms.h"

namespace palvoro {

struct DemoOptions {
  std::uint64_t max_steps = 12;
  double merge_ms = 1200;
  double merge_distance = 0.03;  // of the capture diagonal
  double picture_lead_ms = 60;
  double caption_window_ms = 800;
  std::uint64_t caption_chars = 90;
  std::uint64_t intro_chars = 200;
};

struct DemoClick {
  double x = 0;  // capture pixels
  double y = 0;
  double source_ms = 0;
  std::uint32_t click_count = 1;
  std::uint8_t element_kind = 0;  // 0 unknown, 2 a text field
  std::uint8_t button = 0;        // 0 primary, 1 secondary, 2 neither (ignored)
};

struct DemoInput {
  std::vector<DemoClick> clicks;
  std::vector<Slice> slices;
  std::vector<Word> words;  // narration words, source times
  std::string language = "en";
  std::vector<ZoomItem> zooms;
  std::vector<Callout> callouts;
  std::vector<SlideItem> slides;
  double width = 0;
  double height = 0;
};

struct DemoOutline {
  std::vector<DemoStep> steps;  // ascending output time
  std::optional<std::string> intro;
  std::optional<std::string> outro;
  std::uint64_t left_out = 0;  // click steps dropped by the step cap
};

namespace demo {

DemoOutline build(const DemoInput& input, const DemoOptions& options);
// A sentence tidied into a caption: openers such as "so" and "um" dropped,
// the first letter capitalised, cut at a word boundary with "…" past `limit`.
std::string shorten(std::string_view text, std::uint64_t limit);

}  // namespace demo
}  // namespace palvoro
