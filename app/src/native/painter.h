#pragma once
// The CPU drawing surface of one panel paint and the primitives every panel
// shares. A painter is a stack of premultiplied RGBA layers (8-bit sRGB,
// rows top to bottom) and a stack of clip masks at a display scale;
// primitives take logical points and draw into the top layer through the top
// clip. Coverage comes from the card rasteriser's shape functions
// (compositor/src/cards/coverage.h); blending here is 8-bit premultiplied
// source-over, so the bytes that panels specify come out exactly.
//
// Degenerate input (empty, negative or NaN rects and radii, transparent
// colours, zero-length arcs) draws nothing; nothing is drawn outside the
// pixmap. Painting runs on the panel's own thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/src/native/colour.h"
#include "recording-format/src/metadata.h"  // palvoro::Rect: x, y, width, height (f64)

namespace palvoro {

// Premultiplied RGBA, four bytes a pixel, rows top to bottom, no padding.
struct Pixmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Pixmap() = default;
  Pixmap(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t(w) * h * 4) {}
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + std::size_t(y) * width * 4; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + std::size_t(y) * width * 4; }
};

// One 8-bit coverage value per painter pixel: 0 outside, 255 inside.
using ClipMask = std::vector<std::uint8_t>;

struct Point {
  double x = 0;
  double y = 0;
};

// The rounded-rectangle outline every rounded primitive fills, strokes or
// clips to (points). Made only by `style::round_rect_path`, so its rect is
// never empty and its radius lies within 0..half the shorter side.
struct Path {
  Rect rect;
  double radius = 0;
};

class Painter {
 public:
  // One transparent layer of max(w, 1) × max(h, 1) pixels and no clip.
  // None when a pixmap of that size cannot be made. A scale that is not a
  // positive finite number becomes 1.
  static std::optional<Painter> create(std::uint32_t width_px, std::uint32_t height_px, float scale);

  Painter(Painter&&) = default;
  Painter& operator=(Painter&&) = default;

  // Composites every layer above the bottom one down and returns the bottom.
  Pixmap finish() &&;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  float scale() const { return scale_; }

  Pixmap& top_layer() { return layers_.back(); }
  const Pixmap& top_layer() const { return layers_.back(); }
  // The top clip's mask, or null when nothing clips.
  const ClipMask* top_clip() const { return clips_.back().get(); }
  std::size_t layer_count() const { return layers_.size(); }
  std::size_t clip_count() const { return clips_.size(); }

  // Layers: a new transparent layer on top; the top layer taken off (the
  // bottom one is never taken: none then).
  void push_layer();
  std::optional<Pixmap> pop_layer();
  // Source-over of `layer` onto the top layer shifted down by y_offset rows,
  // through the top clip.
  void composite(const Pixmap& layer, std::int32_t y_offset);

  void push_clip_mask(std::shared_ptr<const ClipMask> mask) { clips_.push_back(std::move(mask)); }
  void pop_clip_mask();

 private:
  Painter(std::uint32_t w, std::uint32_t h, float scale);
  std::uint32_t width_ = 1;
  std::uint32_t height_ = 1;
  float scale_ = 1;
  std::vector<Pixmap> layers_;
  std::vector<std::shared_ptr<const ClipMask>> clips_;  // the bottom entry is null
};

// A gradient stop: position clamped to 0..1 (not finite: 0).
struct ColourStop {
  double position = 0;
  Colour colour = 0;
};

// What a fill paints with: a solid colour, a linear gradient from `from` to
// `to` (device pixels) or a radial one around `from` with `radius`; stops
// padded beyond the ends. `clear` erases what is under the shape instead
// (the play symbol's cut-out); a rounded-rect fill always paints over.
struct Paint {
  enum class Kind : std::uint8_t { Solid, Linear, Radial };
  Kind kind = Kind::Solid;
  Colour colour = 0;
  std::vector<ColourStop> stops;
  Point from, to;
  double radius = 0;
  bool clear = false;
};

namespace style {

// None for an empty rect (width or height not above 0); the radius is
// limited to half the shorter side and to 0 below.
std::optional<Path> round_rect_path(const Rect& rect, double radius);

void push_clip(Painter& p, const Path& path);
void pop_clip(Painter& p);
// Runs `draw` with the rounded clip in force; an empty rect skips it.
void with_clip(Painter& p, const Rect& rect, double radius, const std::function<void()>& draw);
// Runs `draw` on a fresh layer and puts a soft shadow of exactly what it
// drew under it, offset downward (points).
void with_shadow(Painter& p, double offset_y, double blur, Colour shadow, const std::function<void()>& draw);
// Three integer box blurs approximating a Gaussian of sigma_px, in place.
void blur_alpha(std::span<std::uint8_t> mask, std::uint32_t width, std::uint32_t height, double sigma_px);

void fill_round_rect(Painter& p, const Rect& rect, double radius, Colour colour);
void fill_circle(Painter& p, double cx, double cy, double r, Colour colour);
void fill_round_rect_paint(Painter& p, const Rect& rect, double radius, const Paint& paint);
void fill_round_rect_outlined(Painter& p, const Rect& rect, double radius, Colour fill, Colour stroke);
// A vertical gradient from the colour lightened (top) to the colour (bottom).
void fill_round_rect_shaded(Painter& p, const Rect& rect, double radius, Colour colour);
// An outline of `width` lying wholly inside the rect, its outer edge on the
// rounded outline.
void stroke_round_rect(Painter& p, const Rect& rect, double radius, double width, Colour colour);
// The outer rect minus a rounded inner rect (even-odd): dims around an area.
void fill_with_hole(Painter& p, const Rect& outer, const Rect& inner, double inner_radius, Colour colour);
// 90 degrees runs from the top edge (first stop) to the bottom (last stop),
// 0 degrees from left to right.
void fill_linear_gradient(Painter& p, const Rect& rect, std::span<const ColourStop> stops, double angle_degrees);
void fill_radial_gradient(Painter& p, double cx, double cy, double r, Colour inner, Colour outer);
// A straight segment with butt caps.
void stroke_line(Painter& p, double x0, double y0, double x1, double y1, double width, Colour colour);
// A circular arc with round caps; angles in radians from +x, increasing
// clockwise on screen; a backward sweep draws the forward remainder.
void stroke_arc(Painter& p, double cx, double cy, double r, double start, double end, double width, Colour colour);
// The triangle grown outward by `radius` with corners rounded by it.
void fill_rounded_triangle(Painter& p, Point a, Point b, Point c, double radius, Colour colour);
// The program's mark (two dots and a play triangle), 487/146 × height wide.
void draw_mark(Painter& p, double x, double y, double height, Colour dots, Colour triangle);
// The mark's triangle alone centred on (cx, cy); with `cut_out` it erases.
void draw_play_triangle(Painter& p, double cx, double cy, double size, Colour colour, bool cut_out);
// A premultiplied picture scaled into the rect, bilinear.
void draw_image(Painter& p, const Pixmap& image, const Rect& rect);

}  // namespace style
}  // namespace palvoro
