#pragma once
// The "Preview:" list of the slide defaults: the example slide, then each
// slide of the project by its title or its kind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/src/slides/slide.h"

namespace palvoro::slide_preview {

struct Choice {
  std::string label;
  std::optional<std::uint64_t> slide;  // none: the example slide
  bool selected = false;
};

// "Example slide" (selected while no slide is chosen), then one choice per
// slide id of `order` (the project's order): the title's first 32
// characters when it is not blank, else the template's name; "Example
// slide" for an id the deck does not hold.
std::vector<Choice> choices(std::span<const std::uint64_t> order, std::span<const SlideItem> deck,
                            std::optional<std::uint64_t> chosen);
// "Title", "Points", "Number", "Image", "Split", "End", "Before / After",
// "Page", "Blank".
const char* template_name(SlideTemplate t);

}  // namespace palvoro::slide_preview
