#pragma once
// The tiny picture of a camera layout: a screen, and where the person's
// camera goes. One painter for every place that shows a layout, so that the
// pictures match.

#include <vector>

#include "project/src/camera_layouts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::camera_layout_icon {

enum class Ink { Screen, Camera, Panel, Outline };

struct Shape {
  enum class Kind { Box, Disc } kind = Kind::Box;
  ui_kit::Rect box;       // for Box
  float rounding = 0;     // for Box
  ui_kit::Vec2 centre;    // for Disc
  float radius = 0;       // for Disc
  Ink ink = Ink::Screen;
};

// What the icon of `layout` paints into `rect`, back to front.
std::vector<Shape> shapes(ui_kit::Rect rect, CameraLayout layout);

// Paints into the area's painter in the theme's colours.
void paint(ui_kit::Ui& ui, ui_kit::Rect rect, CameraLayout layout);

}  // namespace palvoro::camera_layout_icon
