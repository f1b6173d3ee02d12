// Camera layout icons.

#include "editor/src/common/camera_layout_icon.h"

#include <algorithm>

#include "ui-kit/src/widgets/theme.h"

namespace palvoro::camera_layout_icon {

namespace {

using ui_kit::Rect;
using ui_kit::Vec2;

constexpr float kCorner = 3;

Shape box(Rect r, float rounding, Ink ink) { return {Shape::Kind::Box, r, rounding, {}, 0, ink}; }
Shape disc(Vec2 c, float radius, Ink ink) { return {Shape::Kind::Disc, {}, 0, c, radius, ink}; }

// A head over rounded shoulders, standing on the bottom of an area `width`
// wide centred on `mid_x`, of size g.
void person(std::vector<Shape>& out, float mid_x, float bottom, float g) {
  // All parts scale with g. For g = 20 and bottom = 20 the shoulders are 14.4 wide with their top
  // at 12.8 and corners of 4, and the square-cornered box begins at 16.8.
  const float round = std::min(0.2f * g, 255.0f);
  const float half = 0.36f * g;
  const float top = bottom - 0.36f * g;
  // Only the shoulders' top corners are round: a plain box covers the lower
  // corners of the rounded one.
  out.push_back(box({{mid_x - half, top}, {mid_x + half, bottom}}, round, Ink::Camera));
  out.push_back(box({{mid_x - half, std::min(top + round, bottom)}, {mid_x + half, bottom}}, 0, Ink::Camera));
  // With the same numbers the head is centred at y = 7.6 with radius 3.4, so it ends at 11 and
  // leaves a 1.8 gap above the shoulders.
  out.push_back(disc({mid_x, bottom - 0.62f * g}, 0.17f * g, Ink::Camera));
}

// Blends all four channels, alpha included: t = 0 gives `a`, t = 1 gives `b`. Keep t within 0..1,
// or a channel can leave the byte range.
ui_kit::Color mix(ui_kit::Color a, ui_kit::Color b, float t) {
  const auto m = [t](std::uint8_t x, std::uint8_t y) {
    // The cast cuts off decimals, so adding 0.5 rounds to nearest: 10 towards 20 at 0.37 is 13.7,
    // stored as 14.
    return static_cast<std::uint8_t>(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t + 0.5f);
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

}  // namespace

// Later entries cover earlier ones, and `paint` draws them in list order, so the order of the
// pushes matters.
std::vector<Shape> shapes(Rect rect, CameraLayout layout) {
  const float w = rect.width(), h = rect.height();
  std::vector<Shape> out;
  switch (layout) {
    case CameraLayout::Hidden:
      out.push_back(box(rect, kCorner, Ink::Screen));
      break;
    case CameraLayout::Bubble: {
      out.push_back(box(rect, kCorner, Ink::Screen));
      // Grows with the icon up to 8.5: a height of 20 gives 6, a height of 40 would give 12 and is
      // capped.
      const float r = std::min(0.3f * h, 8.5f);
      const Vec2 c{rect.max.x - r - 1, rect.max.y - r - 1};
      out.push_back(disc(c, r, Ink::Outline));
      // One pixel smaller than the disc beneath, which leaves a thin rim between camera and
      // screen; the floor stops tiny icons from getting a negative radius.
      out.push_back(disc(c, std::max(r - 1, 0.0f), Ink::Camera));
      break;
    }
    case CameraLayout::SideBySide: {
      // The screen gets 58 % of the width, less half of the 4 px gap. For w = 40 starting at 0 the
      // split is 23.2, the screen ends at 21.2 and the panel starts at 25.2.
      const float split = rect.min.x + 0.58f * w;
      out.push_back(box({rect.min, {split - 2, rect.max.y}}, kCorner, Ink::Screen));
      const Rect panel{{split + 2, rect.min.y}, rect.max};
      out.push_back(box(panel, kCorner, Ink::Panel));
      // Shoulders are 0.72 of g wide, so the limit of 1.2 times the panel's width keeps them to
      // about 86 % of it.
      person(out, panel.center().x, panel.max.y, std::min(panel.height(), 1.2f * panel.width()));
      break;
    }
    case CameraLayout::Fullscreen:
      out.push_back(box(rect, kCorner, Ink::Panel));
      person(out, rect.center().x, rect.max.y, std::min(h, 1.2f * w));
      break;
    case CameraLayout::Cutout:
      out.push_back(box(rect, kCorner, Ink::Screen));
      // No panel lies behind this person. The shoulders reach 0.252 h to each side of a centre 0.4
      // h from the right edge, which leaves about 0.15 h free there.
      person(out, rect.max.x - 0.4f * h, rect.max.y, std::min(0.7f * h, 0.96f * h));
      break;
  }
  return out;
}

void paint(ui_kit::Ui& ui, Rect rect, CameraLayout layout) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::Color outline = p.panel_bg;
  const auto colour = [&](Ink ink) {
    switch (ink) {
      case Ink::Screen: return mix(p.text_muted, p.surface, 0.35f);
      case Ink::Camera: return p.accent;
      case Ink::Panel: return mix(outline, p.surface_hover, 0.6f);
      // Shares the return below the switch, which gives the lambda a value on every path.
      case Ink::Outline: break;
    }
    return outline;
  };
  for (const Shape& s : shapes(rect, layout)) {
    if (s.kind == Shape::Kind::Box) {
      ui.fill_rect(s.box, s.rounding, colour(s.ink));
    } else {
      ui.circle(s.centre, s.radius, colour(s.ink));
    }
  }
}

}  // namespace palvoro::camera_layout_icon
