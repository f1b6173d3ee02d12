#pragma once
// The picker: one transparent full-display panel per display, sharing one
// state, for choosing the display, window or area to record. It posts
// `TargetPicked` or `PickerCancelled` and otherwise waits to be closed.
// Geometry here is in desktop points with the origin at the main display's
// top-left corner, y down; each panel works in its display's body points.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/capture/area.h"
#include "app/src/native/actions.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/painter.h"
#include "app/src/native/panel.h"
#include "app/src/native/widgets.h"

namespace palvoro::picker {

using capture::Point;
using capture::Rect;
using Clock = std::chrono::steady_clock;
using Mode = settings::TargetKind;

struct WindowChoice {
  std::string title;
  std::string app_name;
  Rect frame;  // desktop points, y down
  std::shared_ptr<const Pixmap> icon;
  std::uint32_t window = 0;
  std::uint32_t process_id = 0;
};

// Lists the windows that can be picked, topmost first (the program's own
// only when asked): the window manager's list unless replaced (tests give a
// fixed one).
using WindowLister = std::function<std::vector<WindowChoice>(bool show_own_windows)>;
void set_window_lister(WindowLister lister);

struct AreaOnDisplay {
  Rect rect;  // desktop points
  std::uint32_t display_id = 0;
};

struct PickerState {
  Mode mode = Mode::display;
  std::vector<Display> displays;
  std::optional<std::size_t> hovered_window;
  bool pointer_known = false;
  Point pointer;
  std::optional<AreaOnDisplay> area;
  area::Aspect aspect = area::Aspect::free;
  std::vector<WindowChoice> windows;
  std::vector<settings::AreaPreset> area_presets;
  std::vector<std::weak_ptr<Canvas>> panels;
  std::optional<std::uint32_t> hover_display;
  std::optional<actions::PickedTarget> choice;
  Clock::time_point listed_at;
  bool show_own_windows = false;
  bool closing = false;
};

class PickerView : public PanelView {
 public:
  PickerView(Display display, std::shared_ptr<PickerState> state)
      : display_(std::move(display)), state_(std::move(state)) {}
  void draw(Frame& frame) override;
  void on_command(std::uint32_t zone, ViewResponse& response) override;
  bool on_key(const KeyEvent& event, ViewResponse& response) override;
  bool on_press(double x, double y, std::uint32_t clicks, ViewResponse& response) override;
  void on_drag(double x, double y, ViewResponse& response) override;
  void on_release(double x, double y, ViewResponse& response) override;
  void on_hover(std::optional<std::pair<double, double>> point, ViewResponse& response) override;
  CursorKind cursor() const override;

  const Display& display() const { return display_; }
  // Records the area when it is big enough.
  void confirm_area();

 private:
  struct Drag {
    enum class Kind : std::uint8_t { none, new_area, move, resize };
    Kind kind = Kind::none;
    area::Handle handle = area::Handle::top_left;
    Rect start;
    Point press;
  };
  Rect body() const { return {0, 0, display_.size.x, display_.size.y}; }
  std::optional<Rect> local_area() const;
  void set_local_area(const Rect& r);
  void draw_display_mode(Frame& f);
  void draw_window_mode(Frame& f);
  void draw_area_mode(Frame& f);
  void draw_toolbar(Frame& f, const Rect& a);
  void track(std::optional<std::pair<double, double>> point);
  void pick_window();
  std::vector<MenuItem> saved_areas_menu();
  // The hint pill, and its words as the instruction line for assistive
  // technology.
  void hint(Frame& f, double centre_x, const std::vector<widgets::PillItem>& items);

  // Zones of the windows on offer (the first window's; at most so many),
  // and the record of the instruction line.
  static constexpr std::uint32_t kFirstWindowZone = 1000;
  static constexpr std::size_t kMostWindowZones = 500;
  static constexpr std::uint32_t kHintZone = 130;
  // The chosen area's size, read as it shows above the area.
  static constexpr std::uint32_t kSizeZone = 131;

  Display display_;
  std::shared_ptr<PickerState> state_;
  Drag drag_;
  Rect saved_areas_button_;
};

struct PickerSession {
  std::vector<PanelWindow<PickerState>> panels;
  std::shared_ptr<PickerState> state;
};

PickerSession open(Mode mode, const std::optional<settings::SavedArea>& last_area,
                   std::vector<settings::AreaPreset> presets, bool show_own_windows);
void repaint_all(PickerState& state);

// Pure steps, shared with tests.
// The first window (topmost) whose frame holds the point.
std::optional<std::size_t> window_at(const std::vector<WindowChoice>& windows, Point p);
// The display that holds a window's centre, else the first; 0 without displays.
std::uint32_t display_for_window(const std::vector<Display>& displays, const Rect& frame);
// The first display whose rectangle holds the point.
std::optional<Display> display_at(const std::vector<Display>& displays, Point p);
// The area with its own display, in that display's body points.
std::optional<std::pair<Rect, Display>> area_with_display(const PickerState& state);
// Posts a pick unless the picker is already closing.
void pick(PickerState& state, actions::PickedTarget target);
void cancel(PickerState& state);

}  // namespace palvoro::picker
