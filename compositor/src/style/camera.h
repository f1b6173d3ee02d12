#pragma once
// The camera style: layout, bubble, split and cut-out layouts, crop, what
// shows behind the person, adjustments, touch-up, light, colour look, spring
// and the AI presenter.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "compositor/src/style/color.h"
#include "compositor/src/style/output.h"
#include "compositor/src/style/zoom.h"
#include "project/src/camera_layouts.h"

namespace palvoro {

enum class BubbleShape { Circle, RoundedRect };
PV_STYLE_ENUM(BubbleShape);

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
PV_STYLE_ENUM(Corner);

enum class SplitDirection { Auto, Horizontal, Vertical };
PV_STYLE_ENUM(SplitDirection);

enum class KeySide { Left, Front, Right };
PV_STYLE_ENUM(KeySide);

// What shows behind the person. In JSON an object tagged by `type`, or an
// array whose first element is the tag; a bare name is refused.
struct CameraBackground {
  struct Original {
    bool operator==(const Original&) const = default;
  };
  struct Blur {
    float amount = 0;
    bool operator==(const Blur&) const = default;
  };
  struct Dim {
    float amount = 0;
    bool operator==(const Dim&) const = default;
  };
  struct Solid {
    Color color;
    bool operator==(const Solid&) const = default;
  };
  struct Image {
    std::filesystem::path path;
    bool operator==(const Image&) const = default;
  };
  using Choice = std::variant<Original, Blur, Dim, Solid, Image>;

  Choice choice = Original{};

  template <class T>
  const T* as() const {
    return std::get_if<T>(&choice);
  }

  bool operator==(const CameraBackground&) const = default;
};
PV_STYLE(CameraBackground);
bool same(const CameraBackground::Original&, const CameraBackground::Original&);
bool same(const CameraBackground::Blur& a, const CameraBackground::Blur& b);
bool same(const CameraBackground::Dim& a, const CameraBackground::Dim& b);
bool same(const CameraBackground::Solid& a, const CameraBackground::Solid& b);
bool same(const CameraBackground::Image& a, const CameraBackground::Image& b);

// A colour look: one built into the program, or a `.cube` file.
struct LutRef {
  struct Builtin {
    std::string name;
    bool operator==(const Builtin&) const = default;
  };
  struct File {
    std::filesystem::path path;
    bool operator==(const File&) const = default;
  };
  using Choice = std::variant<Builtin, File>;

  Choice choice = Builtin{};

  template <class T>
  const T* as() const {
    return std::get_if<T>(&choice);
  }

  bool operator==(const LutRef&) const = default;
};
PV_STYLE(LutRef);
bool same(const LutRef::Builtin& a, const LutRef::Builtin& b);
bool same(const LutRef::File& a, const LutRef::File& b);

// The side-by-side layout.
struct SplitStyle {
  SplitDirection direction = SplitDirection::Auto;
  bool flip = false;             // true: camera pane first
  std::optional<double> ratio;   // the screen pane's share; none: fit the screen's shape
  bool padding = true;           // a switch: gaps and rounded corners
  double corner_radius = 0.03;

  bool operator==(const SplitStyle&) const = default;
};
PV_STYLE(SplitStyle);

// The cut-out layout: only the person, standing on the frame's bottom edge.
struct CutoutStyle {
  double position_x = 1.0;
  double size = 0.5;
  std::optional<double> aspect;  // none: the camera picture's own shape after the crop
  double zoomed_scale = 1.0;

  bool operator==(const CutoutStyle&) const = default;
};
PV_STYLE(CutoutStyle);

// Colour and detail adjustments; all zero leaves the picture as filmed.
struct CameraAdjust {
  float exposure = 0;
  float contrast = 0;
  float saturation = 0;
  float temperature = 0;
  float grain = 0;
  float sharpen = 0;
  float shadows = 0;
  float highlights = 0;
  float tint = 0;
  float denoise = 0;
  float glow = 0;
  float vignette = 0;

  bool operator==(const CameraAdjust&) const = default;
};
PV_STYLE(CameraAdjust);

struct TouchUp {
  float amount = 0;
  bool even_tone = false;
  bool reduce_shine = false;

  bool operator==(const TouchUp&) const = default;
};
PV_STYLE(TouchUp);

struct CameraLight {
  bool fix = false;
  float key = 0;
  KeySide key_side = KeySide::Left;

  bool operator==(const CameraLight&) const = default;
};
PV_STYLE(CameraLight);

// The AI presenter that speaks the narration in the camera's place.
struct PresenterStyle {
  std::string look_id;
  std::string name;

  bool operator==(const PresenterStyle&) const = default;
};
PV_STYLE(PresenterStyle);

struct CameraStyle {
  bool enabled = true;
  CameraLayout default_layout = CameraLayout::Bubble;
  double bubble_size = 0.28;
  BubbleShape bubble_shape = BubbleShape::Circle;
  Corner corner = Corner::BottomRight;
  std::optional<Pair64> position;  // set: replaces `corner`
  double aspect = 1.0;
  double roundness = 0.18;
  double margin = 0.04;
  double zoomed_scale = 1.0;
  float shadow = 0.35f;
  SplitStyle split;
  CutoutStyle cutout;
  double zoom = 1.2;
  bool mirror = true;
  bool face_tracking = true;
  Rect01 crop;
  CameraBackground background;
  float edge_falloff = 0.4f;
  std::optional<double> hide_during_silence_ms;
  CameraAdjust adjust;
  TouchUp touch_up;
  CameraLight light;
  // A missing `spring` gives the camera's own spring; a present one fills
  // its missing keys from the spring defaults.
  SpringConfig spring{170.0, 26.0, 1.0, true, 0.002};
  std::optional<LutRef> lut;
  float lut_intensity = 1.0f;
  bool refine_edge = true;
  std::optional<PresenterStyle> presenter;

  bool operator==(const CameraStyle&) const = default;
};
PV_STYLE(CameraStyle);

}  // namespace palvoro
