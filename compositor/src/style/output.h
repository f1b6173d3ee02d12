#pragma once
// The output frame's shape, crop and quality switches, and the device drawn
// around the screen.

#include "compositor/src/style/color.h"

namespace palvoro {

// A rectangle in fractions of a frame, origin top-left, y downwards. Read as
// written; clamped only where it is used.
struct Rect01 {
  double x = 0.0;
  double y = 0.0;
  double width = 1.0;
  double height = 1.0;

  // Width and height into 0.01..1, then x into 0..1-width and y into
  // 0..1-height. A value that is not a number takes the whole frame's.
  Rect01 clamped() const;
  // True when the clamped rectangle is exactly the whole frame.
  bool is_whole() const;

  bool operator==(const Rect01&) const = default;
};
PV_STYLE(Rect01);

enum class AspectRatio { Auto, R16x9, R1x1, R4x3, R9x16, R3x4, R4x5 };
PV_STYLE_ENUM(AspectRatio);

enum class Downscale { Fast, High };
PV_STYLE_ENUM(Downscale);

struct OutputStyle {
  AspectRatio aspect = AspectRatio::R16x9;
  Rect01 crop;  // the part of the recorded frame that is shown
  bool avoid_empty_zoom_area = false;
  Downscale downscale = Downscale::High;
  bool supersample = false;  // render at twice the size and scale down

  bool operator==(const OutputStyle&) const = default;
};
PV_STYLE(OutputStyle);

enum class DeviceFrame { None, Auto, Phone, Tablet, Laptop, Display };
PV_STYLE_ENUM(DeviceFrame);

enum class DeviceFinish { Dark, Light, Midnight, Ocean, Sage, Sand, Blush };
PV_STYLE_ENUM(DeviceFinish);

enum class PhoneModel { Island, Notch, PunchHole, Classic };
PV_STYLE_ENUM(PhoneModel);

enum class TabletModel { Slim, Compact, Classic };
PV_STYLE_ENUM(TabletModel);

enum class LaptopModel { Standard, Notch };
PV_STYLE_ENUM(LaptopModel);

struct DeviceStyle {
  DeviceFrame frame = DeviceFrame::Auto;
  DeviceFinish finish = DeviceFinish::Dark;
  PhoneModel phone = PhoneModel::Island;
  TabletModel tablet = TabletModel::Slim;
  LaptopModel laptop = LaptopModel::Standard;

  bool operator==(const DeviceStyle&) const = default;
};
PV_STYLE(DeviceStyle);

}  // namespace palvoro
