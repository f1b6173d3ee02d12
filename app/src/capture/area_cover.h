#pragma once
// The area cover: one click-through panel per display that marks the
// recorded area or window with an accent frame and corner brackets, dimming
// the rest when asked (where a compositing manager blends it). Its windows
// take the shape of the frame, so the desktop stays live and usable around
// and inside it. The same paint marks an area chosen for recording.

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "app/src/capture/geometry.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro {
class Painter;
}

namespace palvoro::area_cover {

using capture::Rect;

// What is marked: a fixed area, or a window whose frame is looked up at
// each update (desktop points, y down).
struct AreaTarget {
  struct Area {
    Rect rect;
  };
  struct Window {
    std::uint32_t window = 0;
  };
  std::variant<Area, Window> target;
};

// The marked area, relative to the painted surface's top-left corner.
struct AreaSelection {
  double x = 0, y = 0, width = 0, height = 0;
  bool dim_outside = false;
};

// Paints the mark over `bounds` (dimmed outside when asked, halo, outline,
// corner brackets); nothing without a selection.
void paint_selection(Painter& p, const Rect& bounds, const std::optional<AreaSelection>& selection);
// The brackets' arm length for an area.
inline double bracket_length(double width, double height) { return std::min({width / 4, height / 4, 18.0}); }

struct AreaFrameState {
  bool visible = false;
  Rect rect;
  bool dim = false;
};

class CoverView : public PanelView {
 public:
  explicit CoverView(std::shared_ptr<AreaFrameState> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;

 private:
  std::shared_ptr<AreaFrameState> state_;
};

// Where a target rectangle shows on a display (logical origin and size, y
// down): visible when it overlaps by at least 1 point in both axes; the rect
// relative to the display's top-left corner.
AreaFrameState state_on(const Rect& target, const display::Point& origin, const display::Point& size, bool dim);

struct Cover {
  PanelWindow<AreaFrameState> window;
  Display display;
};

struct AreaCover {
  std::optional<Rect> last;
  std::vector<Cover> covers;
  AreaTarget target;
};

// How the cover finds a window's frame (none when it is gone, hidden or
// minimised): the window manager's unless replaced (tests give a fake).
using WindowFrameSource = std::function<std::optional<Rect>(std::uint32_t window)>;
void set_window_frame_source(WindowFrameSource source);

AreaCover open(AreaTarget target, bool dim, const std::vector<Display>& displays);
void update(AreaCover& cover);
void set_dim(AreaCover& cover, bool dim);

}  // namespace palvoro::area_cover
