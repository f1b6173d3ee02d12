#pragma once
// The per-frame memo: answers that one composite call asks for several times
// (the camera motion and the screen placement at a time, the timeline parts)
// are computed once per frame and thread. Outside a frame nothing is kept.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/function_ref.h"
#include "compositor/src/scene/screen_fit.h"
#include "project/src/motion/motion.h"

namespace palvoro {

class Scene;

// Where the screen sits in the output frame at a time, output pixels.
struct ScreenGeometry {
  Vec2 centre;
  Vec2 size;
  Vec2 extra_a;  // passed through from the geometry's source
  Vec2 extra_b;
};

struct ScreenPlacement {
  ScreenGeometry screen;  // the screen at zoom 1
  Vec2 view_centre;       // the screen as drawn: zoomed and moved by the part motion
  Vec2 view_size;
  double opacity = 1;
};

// The camera layer's smoothed state at a time.
struct CameraMotion {
  Vec2 face_centre;  // 0..1 of the camera picture
  Vec2 face_box;
  ScreenGeometry geometry;
  Vec2 camera_centre;
  Vec2 camera_size;
  Vec2 framing_centre;
  double corner_radius = 0;
  double weight = 0;  // visibility, times the camera pop's progress
  double second_weight = 0;
  double face_presence = 0;
};

// One stretch of the output timeline between joins.
struct TimelinePart {
  double entrance_ms = 0;
  Entrance entrance = Entrance::None;
  double exit_ms = 0;
  Entrance exit = Entrance::None;
  struct Pop {
    double length_ms = 0;
    std::uint8_t kind = 0;
  };
  std::optional<Pop> pop;
  double start_ms = 0;
  double end_ms = 0;
  std::uint8_t kind = 0;
  std::optional<std::size_t> previous_slice;
  std::optional<std::size_t> next_slice;
  bool has_next_part = false;
};

struct PartMotion {
  Vec2 offset;  // fractions of the output width and height
  double scale = 1;
  double opacity = 1;
  double progress = 1;
};

// The smoothed zoom at a time: the view's width over the screen's and the
// view centre's offset from the screen centre, in screen widths and heights.
struct ZoomAt {
  double level = 1;
  Vec2 focus;
};

// The recorded content inside the screen as drawn: the view shrunk by the
// inset band, and the device rotation in force.
struct ScreenContent {
  Vec2 centre;
  Vec2 size;
  DeviceRotation rotation;
};

// The point of the screen at the centre of the view (0..1) and the zoom.
struct ViewFocus {
  double x = 0.5;
  double y = 0.5;
  double zoom = 1;
};

// The camera layer's rectangle, output pixels.
struct CameraRect {
  float left = 0, top = 0, width = 0, height = 0;
};

namespace part {

// The motion within one part at tm (ms): its entrance, its pop (the
// incoming side of the join transition in front of it), then its exit.
PartMotion motion(const TimelinePart& part, Feel feel, double tm);

}  // namespace part

struct FrameMemo {
  std::vector<std::pair<double, std::optional<CameraMotion>>> motions;
  std::vector<std::pair<double, ScreenPlacement>> placements;
  std::shared_ptr<const std::vector<TimelinePart>> parts;
};

namespace memo {

// Installs a fresh memo for the calling thread while `call` runs (one
// composite), then frees it and puts back what the thread had before, also
// when `call` throws.
class FrameScope {
 public:
  FrameScope();
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  std::unique_ptr<FrameMemo> previous_;
};

template <class Call>
decltype(auto) with_frame_memo(Call&& call) {
  FrameScope scope;
  return std::forward<Call>(call)();
}

// The scene's answers through the memo of the calling thread.
std::optional<CameraMotion> motion_at(const Scene& scene, double t);
ScreenPlacement placement_at(const Scene& scene, double t);
std::shared_ptr<const std::vector<TimelinePart>> parts(const Scene& scene);

// Whether the calling thread is inside a frame.
bool in_frame();

// The value remembered for exactly this time (bit for bit) in this frame, or
// `compute`'s, which is remembered when a frame is running. `compute` runs
// without the memo held, so it may ask the memo for other values.
std::optional<CameraMotion> motion_at(double t, FunctionRef<std::optional<CameraMotion>()> compute);
ScreenPlacement placement_at(double t, FunctionRef<ScreenPlacement()> compute);
std::shared_ptr<const std::vector<TimelinePart>> parts(FunctionRef<std::vector<TimelinePart>()> build);

}  // namespace memo

}  // namespace palvoro
