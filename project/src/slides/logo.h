#pragma once
// Slide logos: the logo a slide shows (the project's branding logo, none, or
// one of its own) and the slide's local changes to it.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/src/json/json.h"

namespace palvoro {

enum class LogoPosition : std::uint8_t { Auto, TopLeft, TopRight, BottomLeft, BottomRight };
PV_JSON(LogoPosition);

// Also read by index 0..4.
enum class LogoMotion : std::uint8_t { Still, Fade, Rise, GentleScale, Legacy };
PV_JSON(LogoMotion);

struct Logo {
  std::filesystem::path path;  // relative paths are resolved against a folder
  LogoPosition position = LogoPosition::Auto;
  double size = 1.0;  // used within 0.5..2
  LogoMotion motion = LogoMotion::Still;
  bool legacy_image = false;  // carried through unchanged

  // The size brought within 0.5..2; a size that is not a number becomes 1.
  static Logo normalized(Logo logo);
  // A copy whose relative path is joined to `folder`, size corrected.
  static Logo resolved_in(Logo logo, const std::optional<std::filesystem::path>& folder);

  bool operator==(const Logo&) const = default;
};
PV_JSON(Logo);

struct LogoOverrides {
  std::optional<LogoPosition> position;
  std::optional<double> size;
  std::optional<LogoMotion> motion;

  bool is_empty() const { return !position && !size && !motion; }
  // Each set override replaces the logo's value, then the size is corrected.
  Logo applied_to(Logo logo) const;

  bool operator==(const LogoOverrides&) const = default;
};
PV_JSON(LogoOverrides);

enum class SlideLogoMode : std::uint8_t { Inherit, Project, Off, Custom };

// Stored adjacently tagged: {"mode": ..., "logo": {...}} with "logo" for
// "custom" only.
struct SlideLogo {
  SlideLogoMode mode = SlideLogoMode::Inherit;
  Logo logo;  // meaningful for `Custom` only

  static SlideLogo custom(Logo logo) { return SlideLogo{SlideLogoMode::Custom, std::move(logo)}; }

  bool operator==(const SlideLogo& o) const {
    return mode == o.mode && (mode != SlideLogoMode::Custom || logo == o.logo);
  }
};
PV_JSON(SlideLogo);

namespace slides {

// The logo a slide shows, from its setting and the project's branding.
std::optional<Logo> shown_logo(const SlideLogo& setting, const std::optional<Logo>& branding_logo,
                               bool branding_includes_pages, bool is_page);

}  // namespace slides
}  // namespace palvoro
