#pragma once
// The whole look of a project, read from the untyped `style` value of
// project.json and written back to it.
//
// Every key may be missing and takes its field of `Style::defaults()`. Two
// fields differ from their record's own defaults: a style without `cursor`
// gets the "signature" look with the "ring" click and vector pointers always
// (an empty `cursor` object gets "classic", "circle" and "whenLowRes"), and a
// style without `motion` gets `MotionStyle::off()` (an empty `motion` object
// gets the animated opening, ending and joins of `MotionStyle{}`).

#include <cstdint>
#include <optional>

#include "compositor/src/style/audio.h"
#include "compositor/src/style/background.h"
#include "compositor/src/style/camera.h"
#include "compositor/src/style/captions.h"
#include "compositor/src/style/cards.h"
#include "compositor/src/style/color.h"
#include "compositor/src/style/cursor.h"
#include "compositor/src/style/motion.h"
#include "compositor/src/style/output.h"
#include "compositor/src/style/overlays.h"
#include "compositor/src/style/zoom.h"

namespace palvoro {

struct Processing {
  // Strength of the refinement of the magnified screen picture; used within 0..1.
  float improve_quality = 0.5f;
  bool operator==(const Processing&) const = default;
};
PV_STYLE(Processing);

struct Style {
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::uint32_t fps = 60;
  Background background;
  float background_blur = 0.0f;
  float padding = 0.07f;
  float corner_radius = 22.0f;
  float corner_smoothing = 0.8f;
  Shadow shadow;
  Inset inset;
  ZoomSettings zoom;
  CursorSettings cursor = CursorSettings::style_default();
  MotionBlur motion_blur;
  AudioStyle audio;
  CaptionStyle captions;
  CameraStyle camera;
  OutputStyle output;
  DeviceStyle device;
  OverlayStyle overlays;
  Processing processing;
  MotionStyle motion = MotionStyle::off();
  CardStyle cards;
  SlideBranding slide_branding;
  std::optional<SlideTheme> slide_theme;

  // The style of a new project, and the value of every missing key.
  static Style defaults() { return Style{}; }

  // Reads a style value: an object (keys in byte order, unknown keys
  // ignored) or an array of the fields in key order, at most 24. The first
  // error ends the reading; its text carries no key path.
  static Result<Style> from_value(json::Value value);

  // The style as a JSON value: every key present, keys in byte order, 32-bit
  // floats widened to the doubles they are. A number that is not finite is
  // written as the nearest finite one (not a number as 0), so that the value
  // always reads back.
  json::Value to_value() const;


  // Field-by-field equality without any detour through JSON. Numbers compare
  // by value (0.0 equals -0.0); a number that is not a number equals one with
  // the same bits, so an unchanged copy of a style is always equal to it.
  bool eq(const Style& other) const;

  // Plain equality: a field that is not a number never equals anything.
  bool operator==(const Style&) const = default;
};
PV_STYLE(Style);

namespace compositor {

// The style of a project for rendering and editing: `Style::defaults()` when
// the project has no `style` key, else the value read, a failure carrying the
// context "parsing project style".
Result<Style> load_project_style(const std::optional<json::Value>& style);

}  // namespace compositor
}  // namespace palvoro
