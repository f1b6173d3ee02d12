#include "compositor/src/scene/screen_fit.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/scene/spans.h"

namespace palvoro {
namespace screen_fit {

namespace {
double fit_finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

void canvas_area(const Style& style, Vec2& center, Vec2& size) {
  const double w = style.width;
  const double h = style.height;
  const double p = fit_finite_or(style.padding, 0.0);
  const double m = std::min(w, h);
  center = {w / 2, h / 2};
  size = {std::max(w - 2 * p * m, 1.0), std::max(h - 2 * p * m, 1.0)};
}

Bezels bezels(const DeviceStyle& device, DeviceFrame frame, double width, double height) {
  const bool landscape = width > height;
  auto pick = [&](Bezels portrait, Bezels wide) { return landscape ? wide : portrait; };
  switch (frame) {
    case DeviceFrame::None:
    case DeviceFrame::Auto:
      return {};
    case DeviceFrame::Phone:
      switch (device.phone) {
        case PhoneModel::Island: return pick({0.06, 0.048, 0.048}, {0.048, 0.06, 0.06});
        case PhoneModel::Notch: return pick({0.067, 0.055, 0.055}, {0.055, 0.067, 0.067});
        case PhoneModel::PunchHole: return pick({0.04, 0.034, 0.034}, {0.034, 0.04, 0.04});
        case PhoneModel::Classic: return pick({0.085, 0.27, 0.27}, {0.27, 0.085, 0.085});
      }
      return {};
    case DeviceFrame::Tablet:
      switch (device.tablet) {
        case TabletModel::Slim: return {0.055, 0.055, 0.055};
        case TabletModel::Compact: return {0.085, 0.085, 0.085};
        case TabletModel::Classic: return pick({0.085, 0.16, 0.16}, {0.16, 0.085, 0.085});
      }
      return {};
    case DeviceFrame::Laptop: {
      const double a = width / std::max(height, 1.0);
      if (device.laptop == LaptopModel::Notch) return {0.07 * a + 0.018, 0.018, 0.079};
      return {0.07 * a + 0.03, 0.03, 0.095};
    }
    case DeviceFrame::Display:
      return {0.026, 0.026, 0.226};
  }
  return {};
}

ScreenFit device(const Style& style, const View& view, Vec2 area_center, Vec2 area_size, DeviceRotation rotation) {
  const Rect01 crop = view.crop.clamped();
  Vec2 v{std::max(fit_finite_or(view.picture_size.x * crop.width, 1.0), 1.0),
         std::max(fit_finite_or(view.picture_size.y * crop.height, 1.0), 1.0)};
  if (rotation.quarters % 2 != 0) std::swap(v.x, v.y);
  DeviceFrame frame = style.device.frame;
  if (frame == DeviceFrame::Auto) {
    switch (device::classify_screen(view.picture_size.x, view.picture_size.y)) {
      case DeviceClass::Phone: frame = DeviceFrame::Phone; break;
      case DeviceClass::Tablet: frame = DeviceFrame::Tablet; break;
      case DeviceClass::None: frame = DeviceFrame::None; break;
    }
  }
  const Bezels b = bezels(style.device, frame, v.x, v.y);
  const double shorter = std::min(v.x, v.y);
  const double side = b.side * shorter;
  const double top = b.top * shorter;
  const double bottom = b.bottom * shorter;
  const Vec2 body{v.x + 2 * side, v.y + top + bottom};
  const double theta = fit_finite_or(rotation.angle, 0.0);
  const double c = std::abs(std::cos(theta));
  const double s = std::abs(std::sin(theta));
  const Vec2 bound{c * body.x + s * body.y, s * body.x + c * body.y};
  const double z = std::min(area_size.x / bound.x, area_size.y / bound.y);
  ScreenFit fit;
  fit.canvas = {static_cast<double>(style.width), static_cast<double>(style.height)};
  fit.screen_size = {v.x * z, v.y * z};
  const Vec2 d{0, (top - bottom) / 2 * z};
  fit.screen_center = {area_center.x + d.x * std::cos(theta) - d.y * std::sin(theta),
                       area_center.y + d.y * std::cos(theta) + d.x * std::sin(theta)};
  fit.area_center = area_center;
  fit.area_size = {std::max(area_size.x, 1.0), std::max(area_size.y, 1.0)};
  return fit;
}

ScreenFit flat(const Style& style, Vec2 content, Vec2 area_center, Vec2 area_size) {
  const double inset = std::max(fit_finite_or(style.inset.size, 0.0), 0.0);
  const double i = std::min(area_size.x, area_size.y) / 1080 * 2 * inset;
  const double cw = std::max(fit_finite_or(content.x, 1.0), 1.0);
  const double ch = std::max(fit_finite_or(content.y, 1.0), 1.0);
  const double m = std::min(std::max(area_size.x - i, 1.0) / cw, std::max(area_size.y - i, 1.0) / ch);
  ScreenFit fit;
  fit.canvas = {static_cast<double>(style.width), static_cast<double>(style.height)};
  fit.screen_size = {m * cw + i, m * ch + i};
  fit.screen_center = area_center;
  fit.area_center = area_center;
  fit.area_size = area_size;
  return fit;
}

}  // namespace screen_fit
}  // namespace palvoro
