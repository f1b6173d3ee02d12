#pragma once
// Small geometric rules shared across the renderer: the aspect of an output
// aspect choice, the way back from an output pixel to the recorded content,
// where the screen and the camera go for each camera layout, and two camera
// helpers. All pure functions.

#include <utility>
#include <vector>

#include "compositor/src/scene/screen_fit.h"
#include "compositor/src/style/camera.h"
#include "compositor/src/style/output.h"

namespace palvoro {

// Rectangle helpers beyond `Rect01::clamped` and `Rect01::is_whole`; each works
// on the clamped rectangle.
namespace rect01 {
Vec2 size(const Rect01& r);
// A point inside the rectangle (0..1 each way) in frame coordinates.
Vec2 to_frame(const Rect01& r, double u, double v);
}  // namespace rect01

// Width / height of an output aspect choice. `Auto` follows the source, pulled
// towards square by the padding (clamped to 0..0.45).
double aspect_ratio(AspectRatio choice, double source_width, double source_height, double padding);

// The screen as it is shown at one output time: the placement that the frame
// is drawn with, the device quarter turns in effect at the source time, and
// the crop in effect.
struct ShownScreen {
  Vec2 center;          // output px
  Vec2 size;            // output px
  double angle = 0;     // radians
  Vec2 pivot;           // output px
  int quarter_turns = 0;
  Rect01 crop;
};

// The content point (0..1 of the recorded frame) shown at output pixel
// (px, py). Outside 0..1 when the pixel misses the screen.
Vec2 output_to_content(const ShownScreen& shown, double px, double py);

// Where the screen and the camera go in one camera layout; output px.
struct LayoutFrame {
  Vec2 screen_center;
  Vec2 screen_size;
  Vec2 camera_center;
  Vec2 camera_size;
  double camera_radius = 0;
  double visible = 1;
  double cutout = 0;
  bool operator==(const LayoutFrame&) const = default;
};

namespace camera {

// `sw`, `sh`: the shown part of the screen in px (crop applied); `cw`, `ch`:
// the camera frame in px. W and H are the style's output size.
LayoutFrame layout_frame(const Style& style, CameraLayout layout, bool zoomed, double sw, double sh, double cw,
                         double ch);

// Quiet (start, end) spans in seconds of a level track: levels below the
// threshold, with lone loud spikes counted as quiet, at least `minimum` long.
std::vector<std::pair<double, double>> quiet_spans(const std::vector<float>& levels, float threshold, double dt,
                                                   double minimum);

}  // namespace camera
}  // namespace palvoro
