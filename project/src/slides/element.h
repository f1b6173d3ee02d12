#pragma once
// Slide elements: the free elements on a slide canvas (text boxes, pictures,
// the logo, notes, icons, shapes, lines and arrows) with their look and the
// way they come in. Geometry is in fractions of the canvas.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/src/json/json.h"
#include "project/src/callouts.h"
#include "project/src/slides/logo.h"

namespace palvoro {

enum class Anchor : std::uint8_t { Start, Center, End };
PV_JSON(Anchor);

enum class ElementColor : std::uint8_t { Text, Quiet, Accent, Surface, Custom };
PV_JSON(ElementColor);

enum class TextBox : std::uint8_t { None, Pill, Card, Outline };
PV_JSON(TextBox);

enum class ElementMotion : std::uint8_t { Still, Fade, Rise, Scale, Draw, Type };
PV_JSON(ElementMotion);

enum class ShapeKind : std::uint8_t { Rectangle, Rounded, Circle, Pill };
PV_JSON(ShapeKind);

enum class ElementWhen : std::uint8_t { WithSlide, AfterWords, AfterDelay, WhenISayIt, NextPress };
PV_JSON(ElementWhen);

enum class PictureFit : std::uint8_t { Fill, Fit };
PV_JSON(PictureFit);

// The kinds of element, stored as an object tagged by "type".
struct ElementText {
  std::string text;
  bool operator==(const ElementText&) const = default;
};
struct ElementPicture {
  std::filesystem::path path;
  bool operator==(const ElementPicture&) const = default;
};
struct ElementLogo {
  // In a copy prepared for drawing only: the logo to draw. Never stored.
  std::optional<Logo> drawn;
  bool operator==(const ElementLogo&) const = default;
};
struct ElementNote {
  std::string text;
  CalloutLook look = CalloutLook::Label;
  bool operator==(const ElementNote&) const = default;
};
struct ElementIcon {
  std::string glyph;
  bool filled = false;
  bool operator==(const ElementIcon&) const = default;
};
struct ElementShape {
  bool operator==(const ElementShape&) const = default;
};
struct ElementLine {
  bool operator==(const ElementLine&) const = default;
};
struct ElementArrow {
  bool operator==(const ElementArrow&) const = default;
};
using ElementKind =
    std::variant<ElementText, ElementPicture, ElementLogo, ElementNote, ElementIcon, ElementShape, ElementLine, ElementArrow>;
PV_JSON(ElementKind);

struct ElementLook {
  ShapeKind shape = ShapeKind::Rounded;
  ElementColor color = ElementColor::Text;
  std::uint32_t custom = 0xFF8A5C;  // 0xRRGGBB, used when `color` is Custom
  double size = 3.5;
  bool bold = false;
  bool centered = false;
  TextBox backdrop = TextBox::None;
  double radius = 1.2;
  bool shadow = false;
  bool outline = false;
  PictureFit fit = PictureFit::Fit;
  double thickness = 0.3;
  double bend = 0;
  std::array<double, 2> line_start{0, 0.5};  // fractions of the element's box
  std::array<double, 2> line_end{1, 0.5};
  LineEnd start_end = LineEnd::Plain;
  LineEnd finish_end = LineEnd::Plain;
  bool operator==(const ElementLook&) const = default;
};
PV_JSON(ElementLook);

struct ComesIn {
  ElementWhen when = ElementWhen::WithSlide;
  std::string cue;
  ElementMotion motion = ElementMotion::Still;
  double delay = 0;  // seconds
  bool operator==(const ComesIn&) const = default;
};
PV_JSON(ComesIn);

using ElementRect = std::array<double, 4>;  // x, y, width, height

struct SlideElement {
  std::uint64_t id = 0;
  ElementKind kind = ElementText{};
  ElementRect rect{0, 0, 0, 0};
  std::optional<ElementRect> home;
  std::optional<std::array<double, 2>> basis;  // canvas pixels `rect` was laid out for
  std::array<Anchor, 2> anchor{Anchor::Center, Anchor::Center};
  ElementLook look;
  ComesIn comes_in;
  bool hidden = false;
  bool locked = false;
  std::optional<std::uint64_t> group;

  // Every value within its bounds; never fails.
  static SlideElement normalized(SlideElement e);
  // Re-laid out for a new canvas size (when it has a basis), then normalised.
  static SlideElement set_basis(SlideElement e, double width, double height);
  // A rectangle laid out for an old canvas re-laid for a new one, per axis
  // keeping to the near edge, the far edge or the centre.
  static ElementRect rebase_rect(const ElementRect& rect, double old_w, double old_h, double new_w, double new_h);

  bool operator==(const SlideElement&) const = default;
};
PV_JSON(SlideElement);

}  // namespace palvoro
