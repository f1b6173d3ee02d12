#include "project/src/slides/logo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kLogoPosition =
    json::enumeration<LogoPosition>("LogoPosition", {"auto", "topLeft", "topRight", "bottomLeft", "bottomRight"});
PV_JSON_IMPL(LogoPosition, kLogoPosition)

constexpr auto kLogoMotion =
    json::enumeration<LogoMotion>("LogoMotion", {"still", "fade", "rise", "gentleScale", "legacy"}).read_by_index();
PV_JSON_IMPL(LogoMotion, kLogoMotion)

constexpr auto kLogo = json::record<Logo>("Logo",                                //
                                          json::def("path", &Logo::path),        //
                                          json::def("position", &Logo::position),  //
                                          json::def("size", &Logo::size),        //
                                          json::def("motion", &Logo::motion),    //
                                          json::def("legacyImage", &Logo::legacy_image).skip_if(json::is_false));
PV_JSON_IMPL(Logo, kLogo)

constexpr auto kLogoOverrides = json::record<LogoOverrides>("LogoOverrides",  //
                                                            json::def("position", &LogoOverrides::position).skip_if_none(),
                                                            json::def("size", &LogoOverrides::size).skip_if_none(),
                                                            json::def("motion", &LogoOverrides::motion).skip_if_none());
PV_JSON_IMPL(LogoOverrides, kLogoOverrides)

namespace {
constexpr std::array<std::string_view, 4> kModes = {"inherit", "project", "off", "custom"};
constexpr std::array<std::string_view, 4> kVariantNames = {"SlideLogo::Inherit", "SlideLogo::Project", "SlideLogo::Off",
                                                           "SlideLogo::Custom"};
constexpr std::string_view kSlideLogo = "adjacently tagged enum SlideLogo";

Status read_logo_for(SlideLogoMode mode, bool have_logo, json::In logo, SlideLogo& out) {
  out.mode = mode;
  out.logo = Logo{};
  if (mode == SlideLogoMode::Custom) return json_read(logo, out.logo);
  if (have_logo && !logo.is_null()) {
    const std::string_view variant = kVariantNames[static_cast<std::size_t>(mode)];
    return tl::unexpected(logo.invalid_type("unit variant " + std::string(variant)));
  }
  return ok();
}
}  // namespace

Status json_read(json::In in, SlideLogo& out) {
  out = SlideLogo{};
  if (in.kind() == json::Kind::Array) {
    std::size_t n = in.size();
    if (n < 2) return tl::unexpected(in.invalid_length(n, kSlideLogo));
    std::size_t index = 0;
    PV_TRY(json::read_tag(in.at(0), kModes.data(), kModes.size(), index));
    PV_TRY(read_logo_for(static_cast<SlideLogoMode>(index), true, in.at(1), out));
    if (n > 2) return tl::unexpected(json::too_long(in, 2));
    return ok();
  }
  if (in.kind() != json::Kind::Object) return tl::unexpected(in.invalid_type(kSlideLogo));
  // "logo" may come before "mode": both are found first, then read.
  json::In mode = in, logo = in;
  bool have_mode = false, have_logo = false;
  PV_TRY(in.for_each_member([&](std::string_view key, json::In value, std::size_t index) -> Status {
    if (key == "mode") {
      if (have_mode) return tl::unexpected(in.fail_at_key(index, json::msg_duplicate_field("mode")));
      have_mode = true;
      mode = value;
    } else if (key == "logo") {
      if (have_logo) return tl::unexpected(in.fail_at_key(index, json::msg_duplicate_field("logo")));
      have_logo = true;
      logo = value;
    }
    return ok();
  }));
  if (!have_mode) return tl::unexpected(in.fail(json::msg_missing_field("mode")));
  std::size_t index = 0;
  PV_TRY(json::read_tag(mode, kModes.data(), kModes.size(), index));
  auto m = static_cast<SlideLogoMode>(index);
  if (m == SlideLogoMode::Custom && !have_logo) return tl::unexpected(in.fail(json::msg_missing_field("logo")));
  return read_logo_for(m, have_logo, logo, out);
}

json::OValue json_write(const SlideLogo& v, const json::WriteOpts& o) {
  json::OValue obj = json::OValue::object();
  obj["mode"] = std::string(kModes[static_cast<std::size_t>(v.mode)]);
  if (v.mode == SlideLogoMode::Custom) obj["logo"] = json_write(v.logo, o);
  return obj;
}

Logo Logo::normalized(Logo logo) {
  logo.size = std::isfinite(logo.size) ? std::clamp(logo.size, 0.5, 2.0) : 1.0;
  return logo;
}

Logo Logo::resolved_in(Logo logo, const std::optional<std::filesystem::path>& folder) {
  logo = normalized(std::move(logo));
  if (!logo.path.empty() && folder && logo.path.is_relative()) logo.path = *folder / logo.path;
  return logo;
}

Logo LogoOverrides::applied_to(Logo logo) const {
  if (position) logo.position = *position;
  if (size) logo.size = *size;
  if (motion) logo.motion = *motion;
  return Logo::normalized(std::move(logo));
}

namespace slides {

std::optional<Logo> shown_logo(const SlideLogo& setting, const std::optional<Logo>& branding_logo,
                               bool branding_includes_pages, bool is_page) {
  bool branding_usable = branding_logo && !branding_logo->path.empty();
  switch (setting.mode) {
    case SlideLogoMode::Inherit:
      if (!branding_usable || (is_page && !branding_includes_pages)) return std::nullopt;
      return branding_logo;
    case SlideLogoMode::Project:
      if (!branding_usable) return std::nullopt;
      return branding_logo;
    case SlideLogoMode::Off:
      return std::nullopt;
    case SlideLogoMode::Custom:
      if (setting.logo.path.empty()) return std::nullopt;
      return setting.logo;
  }
  return std::nullopt;
}

}  // namespace slides
}  // namespace palvoro
