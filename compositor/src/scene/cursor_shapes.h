#pragma once
// The built-in pointer shapes, drawn on the CPU from signed distances in a
// 32 x 32 unit design space (x right, y down). Most sprites are colour
// masks: red, green and blue hold how much of a pixel is fill, rim and
// accent, so one drawing serves every colour choice. The busy wheel has
// colours of its own and is drawn in colour.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/scene/screen_fit.h"
#include "compositor/src/style/cursor.h"

namespace palvoro {
namespace cursor_shapes {

enum class Shape : std::uint8_t {
  Arrow,
  PointingHand,
  IBeam,
  Crosshair,
  OpenHand,
  ClosedHand,
  ResizeLeftRight,
  ResizeUpDown,
  ResizeDiagonalDown,  // top-left to bottom-right
  ResizeDiagonalUp,    // top-right to bottom-left
  Busy,
};
inline constexpr int kShapeCount = 11;

using Rgb = std::array<double, 3>;

struct Paint {
  enum class Kind : std::uint8_t { Fill, Rim, Accent, Blend, Colour };
  Kind kind = Kind::Fill;
  double blend = 1;  // Blend: the share that goes to fill, the rest to accent
  Rgb srgb{0, 0, 0};  // Colour: an sRGB colour of its own

  static Paint fill() { return {Kind::Fill, 1, {}}; }
  static Paint rim() { return {Kind::Rim, 1, {}}; }
  static Paint accent() { return {Kind::Accent, 1, {}}; }
  static Paint mix(double f) { return {Kind::Blend, f, {}}; }
  static Paint colour(Rgb c) { return {Kind::Colour, 1, c}; }
};

// The shading of one point: an explicit colour (linear, already weighted)
// with its weight, and the weights of the three paints.
struct PaintMix {
  Rgb colour{0, 0, 0};
  double colour_weight = 0;
  double fill = 0;
  double rim = 0;
  double accent = 0;
  double total() const { return colour_weight + fill + rim + accent; }
};

struct Layer {
  double distance = 0;
  double opacity = 1;
  Paint paint;
};

// A shape as layers of signed distances (negative inside), in units.
struct ShapeLayers {
  double body = 0;
  Paint body_paint = Paint::fill();
  double body_opacity = 1;
  std::optional<double> cut;  // thin inner lines, drawn in the ring's paint
  double ring_width = 1;
  Paint ring_paint = Paint::rim();
  std::optional<Layer> behind;
  std::optional<Layer> front;
  bool detail = false;  // the hands, with inner lines
};

struct Sprite {
  std::vector<std::uint8_t> rgba;  // rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Vec2 size{32, 32};  // units
  Vec2 hotspot;       // units
  double scale = 1;   // pixels per unit
  bool mask = false;  // fill, rim, accent weights and their sum; else straight sRGB colour
};

// Signed distance to a closed polygon of 2 to 7 points, negative inside
// (even-odd rule).
double polygon_distance(Vec2 p, std::span<const Vec2> polygon);

// The classic drawing of a shape at a point.
ShapeLayers base_layers(Shape shape, Vec2 p);

// Where the pointer's position lies on a shape, in units.
Vec2 hotspot(CursorTheme theme, Shape shape);

// The shading of a point in units; `h` is half a pixel in units.
PaintMix sample(CursorTheme theme, Shape shape, Vec2 p, double h, bool glass);

// Fills a size x size RGBA picture (4 samples a pixel).
void rasterise_mask(std::span<std::uint8_t> out, std::uint32_t size, double scale, CursorTheme theme, Shape shape,
                    double h, bool glass);
// The same in colour; `fill`, `rim` and `accent` are linear.
void rasterise_colour(std::span<std::uint8_t> out, std::uint32_t size, double scale, CursorTheme theme, Shape shape,
                      double h, bool glass, Rgb fill, Rgb rim, Rgb accent);

// A colour sprite with three sRGB colours, round(32 x scale) pixels square.
Sprite draw_sprite(CursorTheme theme, Shape shape, double scale, Rgb fill, Rgb rim, Rgb accent);
// A colour sprite in the theme's own colours.
Sprite themed_sprite(CursorTheme theme, Shape shape, double scale);
// A colour mask at any scale.
Sprite mask_sprite(CursorTheme theme, Shape shape, double scale);

// The shared sprite the compositor uses for a theme and shape (256 pixels
// square), drawn once per process.
std::shared_ptr<const Sprite> shape_sprite(CursorTheme theme, Shape shape);

}  // namespace cursor_shapes
}  // namespace palvoro
