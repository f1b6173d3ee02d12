#pragma once
// The slide the many-slides benchmarks fill their projects with: a points
// slide with a title, two points, a text box and a shape overlapping it.

#include <cstdint>
#include <string>

#include "project/src/slides/slide.h"

namespace palvoro::test {

inline SlideItem step_slide(std::uint64_t id) {
  SlideItem slide;
  slide.id = id;
  slide.template_ = SlideTemplate::Points;
  slide.title = "Step " + std::to_string(id) + ": what this part of the product does";
  slide.points = {"Fast to set up", "Works with the tools you have"};
  SlideElement words;
  words.id = 1;
  words.kind = ElementText{};
  words.rect = {0.1, 0.7, 0.3, 0.1};
  SlideElement shape;
  shape.id = 2;
  shape.kind = ElementShape{};
  shape.rect = {0.2, 0.72, 0.3, 0.1};
  slide.elements = {words, shape};
  return slide;
}

}  // namespace palvoro::test
