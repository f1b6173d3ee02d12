#include "compositor/src/style/output.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/style/fields.h"

namespace palvoro {


constexpr auto kRect01 = json::record<Rect01>("Rect01",                               //
                                              json::def("x", &Rect01::x),             //
                                              json::def("y", &Rect01::y),             //
                                              json::def("width", &Rect01::width),     //
                                              json::def("height", &Rect01::height));
PV_STYLE_IMPL(Rect01, kRect01)

Rect01 Rect01::clamped() const {
  auto or_else = [](double v, double fallback) { return std::isnan(v) ? fallback : v; };
  Rect01 r;
  r.width = std::clamp(or_else(width, 1.0), 0.01, 1.0);
  r.height = std::clamp(or_else(height, 1.0), 0.01, 1.0);
  r.x = std::clamp(or_else(x, 0.0), 0.0, 1.0 - r.width);
  r.y = std::clamp(or_else(y, 0.0), 0.0, 1.0 - r.height);
  return r;
}

bool Rect01::is_whole() const {
  Rect01 c = clamped();
  return c.x == 0.0 && c.y == 0.0 && c.width == 1.0 && c.height == 1.0;
}

constexpr auto kAspectRatio =
    json::enumeration<AspectRatio>("AspectRatio", {"auto", "16:9", "1:1", "4:3", "9:16", "3:4", "4:5"});
PV_STYLE_ENUM_IMPL(AspectRatio, kAspectRatio)

constexpr auto kDownscale = json::enumeration<Downscale>("Downscale", {"fast", "high"});
PV_STYLE_ENUM_IMPL(Downscale, kDownscale)

constexpr auto kOutputStyle = json::record<OutputStyle>("OutputStyle",                                         //
                                                        json::def("aspect", &OutputStyle::aspect),             //
                                                        json::def("crop", &OutputStyle::crop),                 //
                                                        json::def("avoidEmptyZoomArea", &OutputStyle::avoid_empty_zoom_area),  //
                                                        json::def("downscale", &OutputStyle::downscale),       //
                                                        json::def("supersample", &OutputStyle::supersample));
PV_STYLE_IMPL(OutputStyle, kOutputStyle)

constexpr auto kDeviceFrame =
    json::enumeration<DeviceFrame>("DeviceFrame", {"none", "auto", "phone", "tablet", "laptop", "display"});
PV_STYLE_ENUM_IMPL(DeviceFrame, kDeviceFrame)

constexpr auto kDeviceFinish =
    json::enumeration<DeviceFinish>("DeviceFinish", {"dark", "light", "midnight", "ocean", "sage", "sand", "blush"});
PV_STYLE_ENUM_IMPL(DeviceFinish, kDeviceFinish)

constexpr auto kPhoneModel = json::enumeration<PhoneModel>("PhoneModel", {"island", "notch", "punchHole", "classic"});
PV_STYLE_ENUM_IMPL(PhoneModel, kPhoneModel)

constexpr auto kTabletModel = json::enumeration<TabletModel>("TabletModel", {"slim", "compact", "classic"});
PV_STYLE_ENUM_IMPL(TabletModel, kTabletModel)

constexpr auto kLaptopModel = json::enumeration<LaptopModel>("LaptopModel", {"standard", "notch"});
PV_STYLE_ENUM_IMPL(LaptopModel, kLaptopModel)

constexpr auto kDeviceStyle = json::record<DeviceStyle>("DeviceStyle",                               //
                                                        json::def("frame", &DeviceStyle::frame),     //
                                                        json::def("finish", &DeviceStyle::finish),   //
                                                        json::def("phone", &DeviceStyle::phone),     //
                                                        json::def("tablet", &DeviceStyle::tablet),   //
                                                        json::def("laptop", &DeviceStyle::laptop));
PV_STYLE_IMPL(DeviceStyle, kDeviceStyle)

}  // namespace palvoro
