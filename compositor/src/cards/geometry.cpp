#include "compositor/src/cards/geometry.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace palvoro::cards {
namespace {

void grow(ShapeBounds& r, const ShapeBounds& b) {
  auto lo = [](float a, float v) { return std::isnan(v) ? a : std::min(a, v); };
  auto hi = [](float a, float v) { return std::isnan(v) ? a : std::max(a, v); };
  const float left = lo(r.left, b.left), top = lo(r.top, b.top);
  const float right = hi(r.left + r.width, b.left + b.width), bottom = hi(r.top + r.height, b.top + b.height);
  r = {left, top, right - left, bottom - top};
}

float axis_offset(float left, float width, double d, float W) {
  const float p = float(d) * W;
  if (p == 0 || !std::isfinite(p)) return 0;
  const float lo = std::min({0.0f, left, W - width}), hi = std::max({0.0f, left, W - width});
  return std::clamp(left + p, lo, hi) - left;
}

}  // namespace

std::optional<SlidePart> part_of(const CardItem& item, SlideTemplate tpl) {
  if (std::holds_alternative<card_shape::Picture>(item.shape)) return SlidePart::Logo;
  switch (item.role) {
    case CardRole::LogoStill: case CardRole::LogoFade: case CardRole::LogoRise: case CardRole::LogoGentleScale:
    case CardRole::LogoLegacy:
      return SlidePart::Logo;
    case CardRole::Static:
      if (tpl == SlideTemplate::Points) return SlidePart::Points;
      if (tpl == SlideTemplate::Page) return std::nullopt;
      return SlidePart::Picture;
    case CardRole::Bar: return SlidePart::Bar;
    case CardRole::Headline: return SlidePart::Title;
    case CardRole::Body: return SlidePart::Body;
    case CardRole::Number: return SlidePart::Title;
    case CardRole::Picture:
      if (tpl == SlideTemplate::TextImage && std::holds_alternative<card_shape::Text>(item.shape)) return SlidePart::Bar;
      return SlidePart::Picture;
  }
  return std::nullopt;
}

std::vector<PartRegionBox> part_regions(const CardLayout& layout, SlideTemplate tpl) {
  std::map<SlidePart, ShapeBounds> regions;
  auto add = [&](SlidePart part, const CardShape& s) {
    const ShapeBounds b = shape_bounds(s);
    auto it = regions.find(part);
    if (it == regions.end()) regions.emplace(part, b);
    else grow(it->second, b);
  };
  for (const CardItem& item : layout.items) {
    if (const auto part = part_of(item, tpl)) add(*part, item.shape);
  }
  for (const auto& group : layout.groups) {
    for (const CardShape& s : group) add(SlidePart::Points, s);
  }
  std::vector<PartRegionBox> out;
  for (const auto& [part, rect] : regions) out.push_back({part, rect});
  return out;
}

std::pair<float, float> moved_offset(const ShapeBounds& r, std::pair<double, double> d, float W, float H) {
  return {axis_offset(r.left, r.width, d.first, W), axis_offset(r.top, r.height, d.second, H)};
}

void apply_moved_parts(CardLayout& layout, const SlideItem& slide, float W, float H) {
  for (const PartRegionBox& region : part_regions(layout, slide.template_)) {
    const auto off = SlideItem::part_offset(slide, region.part);
    const auto [ox, oy] = moved_offset(region.rect, {off[0], off[1]}, W, H);
    if (ox == 0 && oy == 0) continue;
    for (CardItem& item : layout.items) {
      if (part_of(item, slide.template_) == region.part) move_shape(item.shape, ox, oy);
    }
    if (region.part == SlidePart::Points) {
      for (auto& group : layout.groups) {
        for (CardShape& s : group) move_shape(s, ox, oy);
      }
    }
  }
}

std::pair<double, double> bent_line_point(double ax, double ay, double bx, double by, double bend, double t) {
  const double l = std::isnan(bend) ? 0 : std::clamp(bend, -1.0, 1.0);
  const double cx = (ax + bx) / 2 - 2 * l * (by - ay), cy = (ay + by) / 2 + 2 * l * (bx - ax);
  const double m = 1 - t;
  return {m * m * ax + 2 * m * t * cx + t * t * bx, m * m * ay + 2 * m * t * cy + t * t * by};
}

RgbaPicture unpremultiplied_image(const CardCanvas& canvas) {
  RgbaPicture pic{std::uint32_t(canvas.width), std::uint32_t(canvas.height), raster::encode_rgba8(canvas)};
  for (std::size_t i = 0; i + 3 < pic.pixels.size(); i += 4) {
    const std::uint8_t A = pic.pixels[i + 3];
    if (A == 0) continue;
    const float a = float(A) / 255.0f;
    for (int k = 0; k < 3; ++k) {
      const float lin = std::min(raster::to_linear(float(pic.pixels[i + k]) / 255.0f) / a, 1.0f);
      pic.pixels[i + k] = std::uint8_t(std::clamp(std::round(raster::to_srgb(lin) * 255.0f), 0.0f, 255.0f));
    }
  }
  return pic;
}

}  // namespace palvoro::cards
