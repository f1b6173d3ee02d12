#pragma once
// The project background, the shadow the screen casts onto it and the inset
// band between the screen's edge and the recorded picture.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "compositor/src/style/color.h"

namespace palvoro {

struct GradientStop {
  Color color;
  float at = 0;  // 0 at the start of the gradient, 1 at its end; not clamped or sorted here
  bool operator==(const GradientStop&) const = default;
};
PV_STYLE(GradientStop);

// What fills the frame behind the screen picture. In JSON an object tagged by
// `type` with the choice's fields beside it, or an array whose first element
// is the tag. Always opaque.
struct Background {
  struct Solid {
    Color color;
    bool operator==(const Solid&) const = default;
  };
  // From `from` at position 0 to `to` at position 1; the angle runs clockwise
  // from straight up (0: bottom to top, 90: left to right).
  struct LinearGradient {
    Color from;
    Color to;
    float angle_deg = 0;
    bool operator==(const LinearGradient&) const = default;
  };
  struct Gradient {
    std::vector<GradientStop> stops;
    float angle_deg = 0;
    bool operator==(const Gradient&) const = default;
  };
  // A picture file, scaled to cover the frame; relative to the project folder
  // until the editor resolves it.
  struct Image {
    std::filesystem::path path;
    bool operator==(const Image&) const = default;
  };
  // A wallpaper of the compositor's library, by name ("stage", ...).
  struct Wallpaper {
    std::string name;
    bool operator==(const Wallpaper&) const = default;
  };
  // The computer's current desktop picture, read when rendering.
  struct System {
    bool operator==(const System&) const = default;
  };
  using Choice = std::variant<Solid, LinearGradient, Gradient, Image, Wallpaper, System>;

  Choice choice = Wallpaper{"stage"};

  // The wallpaper "stage".

  template <class T>
  const T* as() const {
    return std::get_if<T>(&choice);
  }

  bool operator==(const Background&) const = default;
};
PV_STYLE(Background);
bool same(const Background::Solid& a, const Background::Solid& b);
bool same(const Background::LinearGradient& a, const Background::LinearGradient& b);
bool same(const Background::Gradient& a, const Background::Gradient& b);
bool same(const Background::Image& a, const Background::Image& b);
bool same(const Background::Wallpaper& a, const Background::Wallpaper& b);
bool same(const Background::System& a, const Background::System& b);

// The soft shadow the screen (or its device frame) casts onto the background.
// Lengths are pixels of a frame 1080 pixels high.
struct Shadow {
  float intensity = 0.6f;
  float distance = 30.0f;
  float angle_deg = 90.0f;  // clockwise from pointing right
  float blur = 60.0f;
  bool directional = true;
  bool operator==(const Shadow&) const = default;
};
PV_STYLE(Shadow);

// A frosted, tinted band between the screen's edge and the recorded picture.
struct Inset {
  float size = 0.0f;  // 0 or less: no band
  Color color = Color::rgba(1, 1, 1, 1);
  float alpha = 0.35f;
  Pair32 origin{0.0f, 0.0f};  // where the picture sits inside the band, −1..1 per axis
  bool operator==(const Inset&) const = default;
};
PV_STYLE(Inset);

}  // namespace palvoro
