#pragma once
// The screen's virtual camera: where the screen sits once the person's
// camera layer is placed, the framing a zoom aims at, and the framing itself
// smoothed by springs. Every answer is computed from scratch for the time
// asked about (by replaying the frames before it), so any frame can be drawn
// on its own, in any order, on any thread, and matches playing through.

#include <optional>
#include <span>

#include "compositor/src/scene/zoom.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/spring.h"

namespace palvoro::camera {

// The canvas, the screen on it and the padded area a zoomed screen moves in.
using ScreenLayout = ScreenFit;

// What the framing reads of a scene. Times are output seconds; spans are
// tested start <= t < end.
class FramingScene {
 public:
  virtual ~FramingScene() = default;

  virtual const Style& style() const = 0;
  virtual std::span<const ZoomSegment> zoom_segments() const = 0;

  // The person's camera: whether the scene has a camera recording, and its
  // picture size in pixels.
  virtual bool has_camera() const = 0;
  virtual Vec2 camera_picture_size() const = 0;
  // No camera layer inside these.
  virtual std::span<const Span> camera_off_spans() const = 0;
  // Slides at which the camera may show (their own camera setting honoured).
  virtual std::span<const Span> camera_slide_spans() const = 0;
  // A full-screen camera is not shown inside these.
  virtual std::span<const Span> no_fullscreen_spans() const = 0;

  virtual CameraLayout camera_layout_at(double t) const = 0;
  // Whether a slide card is on screen at t.
  virtual bool slide_shown_at(double t) const = 0;
  // The pixel size of the recorded screen area shown at t.
  virtual Vec2 content_size_at(double t) const = 0;

  virtual ScreenLayout screen_layout(double t) const = 0;
  virtual ScreenLayout screen_layout_with_camera(double t, const zoom::Rect& camera) const = 0;
  // The camera layer's rectangle for a layout; `zoomed` gives the bubble its
  // size while the screen is zoomed.
  virtual zoom::Rect camera_layer_rect(CameraLayout layout, bool zoomed, Vec2 content_size,
                                       Vec2 camera_picture_size) const = 0;

  // The start of the join transition in progress at t, if any.
  virtual std::optional<double> join_start_at(double t) const = 0;
  // Whether a hard cut (not a seamless join, or a change of the captured
  // area) lies in (a, b].
  virtual bool cut_between(double a, double b) const = 0;
};

struct CameraTarget {
  Vec2 offset;  // view centre minus screen centre, in screen widths and heights
  double scale = 1;  // view width / screen width
  Vec2 precision;  // a quarter of a canvas pixel in offset units
  bool snap = false;  // jump here instead of gliding
};

struct CameraMotion {
  Spring scale;
  Spring offset_x;
  Spring offset_y;

  static constexpr double kMinScale = 0.001;
  double scale_value() const;
  Vec2 offset() const { return {offset_x.position, offset_y.position}; }
};

// The screen's layout with the camera layer in effect at t.
ScreenLayout screen_layout_at(const FramingScene& scene, double t);

// Where a zoom's focus should land on the canvas at t so that it stays clear
// of a camera bubble or cut-out inside `area`.
Vec2 focus_clear_of_camera(const FramingScene& scene, double t, const zoom::Rect& area);

// The framing aimed at for the frame at t; `previous` is the time of the
// frame before (negative for none) and only decides the snap.
CameraTarget target_at(const FramingScene& scene, double previous, double t);

// Seconds a spring of this configuration needs to come to rest after a jump
// of its target; cached per thread.
double settle_time(const SpringConfig& config);

// The spring-smoothed framing at t.
CameraMotion motion_at(const FramingScene& scene, double t);

}  // namespace palvoro::camera
