#pragma once
// The camera on the stage: the bubble or the cut-out dragged to a new place
// (snapping to the frame's edges and centre unless Ctrl is held), the strip
// of five layouts beside the camera, and a double-click that steps to the
// next layout.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::stage {

struct CameraDrag {
  enum class Kind : std::uint8_t { Bubble = 0, Cutout = 1, None = 2 };
  bool x_snapped = false;
  double x = 0;
  bool y_snapped = false;
  double y = 0;
  ui_kit::Vec2 grab;      // pointer minus camera centre (points)
  double width = 0, height = 0;  // camera size in output pixels
  Kind kind = Kind::None;
};

// (true, 0), (true, 0.5) or (true, 1) when a·span lies within the threshold
// of 0, the middle or the end; else (false, a).
std::pair<bool, double> snap_axis(double a, double span, double threshold);
// The cut-out's place: (c − w/2) / (W − w), within 0..1.
double cutout_fraction(double centre, double width, double output_width);

// Where a bubble dropped with its centre at (cx, cy) output pixels goes: a
// corner when both fractions sit at an end, else a free position.
struct BubbleDrop {
  Corner corner = Corner::BottomRight;
  std::optional<Pair64> position;
  bool x_snapped = false, y_snapped = false;
  double x = 0, y = 0;
};
BubbleDrop bubble_drop(double cx, double cy, double w, double h, double W, double H, double margin,
                       std::optional<double> threshold, Corner current);

// The layouts in the strip's order, their names, and the double-click's
// next layout.
inline constexpr CameraLayout kStripLayouts[] = {CameraLayout::Hidden, CameraLayout::Bubble, CameraLayout::SideBySide,
                                                 CameraLayout::Cutout, CameraLayout::Fullscreen};
CameraLayout next_layout(CameraLayout layout);
// "Top left" … "Bottom right".
std::string_view corner_name(Corner c);
// The drag label: "37 %, 62 %", "50 % across" or the corner's name.
std::string camera_label(const CameraDrag& drag, const CameraStyle& style);

// The strip's rectangle beside the camera (both in points).
ui_kit::Rect strip_rect(ui_kit::Rect camera, ui_kit::Rect image);

// Sets a layout at the playhead (an item there, else the default layout)
// and switches the camera on for a visible layout; its undo toast.
void set_layout_at_playhead(EditorState& editor, CameraLayout layout, std::vector<EditorEffect>& out);

void camera_on_stage(ui_kit::Ui& ui, ui_kit::Rect image, const Scene& scene, EditorState& editor, CameraDrag& drag,
                     bool playing, std::optional<ui_kit::Vec2> press, std::vector<EditorEffect>& out);

}  // namespace palvoro::stage
