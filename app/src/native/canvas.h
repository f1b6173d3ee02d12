#pragma once
// The canvas of a panel: what sits between a panel's window and the window's
// own code (its `PanelView`). It turns pointer and key events into a few view
// calls in points of the panel body (origin top-left, y down), keeps the
// hover and press state of the zones the view registers while drawing, hands
// popup menus to the program's popup window, keeps eased animations and
// tooltips, and decides when to repaint (repaint.cpp paints, adds the shadow
// and puts the pixels on screen).
//
// Everything runs on the UI thread that created the panel. Views are called
// one at a time: a call that would re-enter a view in use is dropped (a paint
// is retried from the next dispatch). Work that may re-enter a panel (posting
// actions, opening or closing windows) goes into the response's effects,
// which run after the view call has ended.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/panels/panel_windows.h"
#include "recording-format/src/metadata.h"  // Rect: x, y, width, height (f64)

namespace palvoro {

class Painter;
struct Pixmap;
struct Panel;
class Canvas;

// A clickable area registered by a view while it draws. Zones are hit-tested
// from the last registered to the first; a point is inside when
// x <= px < x + width and y <= py < y + height.
struct HitZone {
  std::optional<std::string> tooltip;
  Rect rect;
  std::uint32_t id = 0;
};

// How a zone reads to assistive technology, when its tooltip alone does
// not say it (a switch, a chosen segment, a row named by its text). A
// group is no zone of its own: it names the choices that say they are in
// it, as a row's label names a row of segments.
struct ZoneAccess {
  enum class Kind : std::uint8_t { Button, Toggle, Choice, Row, Label, Group };
  Kind kind = Kind::Button;
  std::string name;
  bool on = false;  // a switch that is on, the chosen segment or row
  bool enabled = true;
  Rect rect{};  // where it is drawn: a disabled control registers no zone
  std::uint32_t group = 0;  // the id of the group it is in; 0: none
  friend bool operator==(const ZoneAccess&, const ZoneAccess&) = default;
};

struct MenuItem {
  struct Label {
    std::string text;  // greyed, not chosen
  };
  struct Separator {};
  struct Item {
    std::string text;
    std::shared_ptr<std::function<void()>> callback;
    bool checked = false;
  };
  std::variant<Label, Separator, Item> entry;
};

// The out value of every input call: one-shot effects run after the call,
// and an optional popup menu.
struct ViewResponse {
  struct Menu {
    Rect anchor;  // points of the panel body
    std::vector<MenuItem> items;
  };
  std::vector<std::function<void()>> effects;
  std::optional<Menu> menu;
  // The zone the keyboard goes to (a choice the arrows made, which the
  // focus follows).
  std::optional<std::uint32_t> focus;

  void set_menu(const Rect& anchor, std::vector<MenuItem> items);
  // Takes the effects out (the list is left empty) and calls each once.
  void run_effects();
};

struct KeyEvent {
  std::string text;            // what the key types; may be empty
  std::uint16_t key = 0xFFFF;  // recorded-input key code; 0xFFFF when none
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool win = false;
};

enum class CursorKind : std::uint8_t { Arrow, Cross, Hand, IBeam, SizeWE, SizeNS, SizeNWSE, SizeNESW, SizeAll };

struct Animation {
  double from = 0;
  double to = 0;
  double start = 0;
  double duration = 0;
};

// What `draw` receives.
struct Frame {
  std::optional<std::uint32_t> hovered;
  std::optional<std::uint32_t> pressed;
  Painter& painter;
  std::vector<HitZone> zones;  // filled by the view
  std::map<std::uint64_t, Animation>& animations;
  Rect body;    // (0, 0, width, height) in points
  double time;  // seconds on the process-wide animation clock
  bool wants_another_frame = false;
  // False when the desktop has animations turned off: animate jumps.
  bool animations_on = true;
  // False when nothing blends the window's translucent pixels with what
  // lies beneath (no compositing manager): a soft shadow would show solid.
  bool blended = true;
  std::map<std::uint32_t, ZoneAccess> access{};  // by zone id, filled by the view
};

// A window's own code. Only `draw` must be given; the other calls do
// nothing (or answer false / Arrow) unless overridden.
class PanelView {
 public:
  virtual ~PanelView() = default;
  virtual void draw(Frame& frame) = 0;
  // The left button was released over the zone it went down on.
  virtual void on_command(std::uint32_t zone, ViewResponse& response);
  // A key went down; true = handled.
  virtual bool on_key(const KeyEvent& event, ViewResponse& response);
  // Left button down inside the body on no zone; true = the view takes the
  // pointer (drags and the release come to it).
  virtual bool on_press(double x, double y, std::uint32_t clicks, ViewResponse& response);
  virtual void on_drag(double x, double y, ViewResponse& response);
  // Released while taken; (-1, -1) when the pointer was taken away.
  virtual void on_release(double x, double y, ViewResponse& response);
  // The pointer moved with nothing held; none when it left the window.
  virtual void on_hover(std::optional<std::pair<double, double>> point, ViewResponse& response);
  // The wheel turned at (x, y) by whole steps (> 0 up); true = handled.
  // Only views with something to scroll take it.
  virtual bool on_wheel(double x, double y, std::int32_t steps, ViewResponse& response);
  // A press on no zone that the view did not take: true = the whole panel
  // follows the pointer.
  virtual bool can_drag_window() const;
  virtual void on_window_dragged(ViewResponse& response);
  virtual CursorKind cursor() const;
};

// A live picture drawn over the cached pixmap at presentation time (a
// camera preview). Called on the UI thread with the last stamp it returned;
// gives the newest picture, or nothing.
struct MediaPicture {
  std::uint64_t stamp = 0;
  std::shared_ptr<const Pixmap> picture;
};
using FrameSource = std::function<std::optional<MediaPicture>(std::uint64_t last_stamp)>;

// A popup menu for the program's popup window: desktop pixels of the point
// it opens at (left-aligned with the anchor, 4 points below it) and of the
// anchor itself, the panel window it belongs to, and the items ("&" shown
// literally). The popup calls the chosen item's callback once.
struct MenuRequest {
  std::uint32_t window = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t anchor_left = 0, anchor_top = 0, anchor_right = 0, anchor_bottom = 0;
  std::vector<MenuItem> items;
};

namespace canvas {
// The drop shadow's width around a panel's body, in points (inside its
// window, where a compositing manager blends it).
inline constexpr double kShadowPoints = 26;
}  // namespace canvas

class Canvas : public std::enable_shared_from_this<Canvas>, private platform::panels::WindowEvents {
 public:
  Canvas(const Rect& frame, std::shared_ptr<PanelView> view);
  ~Canvas() override;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Creates the canvas's window (hidden, 1 × 1 at 0, 0); the panel holds the
  // canvas, the canvas a weak reference to it. Fails with the reason.
  Status create_window(std::weak_ptr<Panel> owner, const platform::panels::WindowOptions& options);
  // Gives the canvas a window made elsewhere (tests give one of their own).
  void attach_window(std::unique_ptr<platform::panels::Window> window, std::weak_ptr<Panel> owner);
  platform::panels::Window* window() const { return window_.get(); }
  std::weak_ptr<Panel> owner() const { return owner_; }

  // Dirty, then one repaint request queued to the window unless one waits.
  void request_repaint();
  void clear_hover();
  void notify_pointer_left();
  void start_slide_timer();
  void show_menu(const Rect& anchor, std::vector<MenuItem> items);

  // Paint, present and placement.
  std::optional<Pixmap> paint(double scale);
  void repaint();
  void present();
  // Places the body: desktop pixels of its top-left corner, size in points.
  void move_to(std::int32_t x, std::int32_t y, double width, double height, double scale);
  void set_shadow(bool on);
  void set_size(double width, double height);
  void set_animating();
  void tick();
  // The shadow margin in pixels on every side (0 without the shadow).
  std::int32_t margin() const;

  std::uint32_t add_media(const Rect& rect, double radius, bool mirrored, FrameSource source);
  void set_media_rect(std::uint32_t id, const Rect& rect, double radius);
  void set_media_hidden(std::uint32_t id, bool hidden);
  void remove_media(std::uint32_t id);
  bool poll_media();
  void draw_media(Pixmap& pixmap, double offset, double scale) const;

  // Input, in window pixels (the shadow margin included); the window's
  // events come here, and headless tests call them directly.
  void pointer_moved(std::int32_t x, std::int32_t y) override;
  void left_down(std::int32_t x, std::int32_t y, std::uint32_t clicks) override;
  void left_up(std::int32_t x, std::int32_t y) override;
  void pointer_left() override;
  void capture_lost() override;
  void wheel(std::int32_t x, std::int32_t y, std::int32_t steps) override;
  void key_down(const Key& key) override;
  void timer(std::uint32_t id) override;
  void repaint_requested() override;
  void compositing_changed() override;
  void window_replaced(std::uint32_t old_id, std::uint32_t new_id) override;
  void close_requested() override;
  // The view's cursor (Arrow while the view is in use).
  CursorKind current_cursor() const;
  // Takes this panel's tip off the screen (the panel hides or goes).
  void hide_tooltip();

  // State, for panels and tests.
  double width() const { return width_; }
  double height() const { return height_; }
  double scale() const { return scale_; }
  std::pair<std::int32_t, std::int32_t> position() const { return position_; }
  bool dirty() const { return dirty_; }
  bool repaint_posted() const { return repaint_posted_; }
  bool shadow() const { return shadow_; }
  bool timer_running() const { return timer_running_; }
  bool wants_frames() const { return wants_frames_; }
  std::optional<std::uint32_t> hover() const { return hover_; }
  std::optional<std::uint32_t> pressed() const { return pressed_; }
  bool captured() const { return captured_; }
  bool window_dragging() const { return window_drag_.has_value(); }
  const std::vector<HitZone>& zones() const { return zones_; }
  const std::map<std::uint32_t, ZoneAccess>& zone_access() const { return access_; }
  // Runs a zone's command as a click on it does (assistive technology
  // pressing it); false when the view is in use or the zone is not drawn.
  bool invoke(std::uint32_t zone);
  // The zone the keyboard is on (Tab and Shift+Tab move it, Space and
  // Return press it), drawn with a ring; none until a Tab.
  std::optional<std::uint32_t> focused_zone() const { return focus_zone_; }
  const std::vector<std::pair<Rect, std::string>>& tooltips() const { return tooltips_; }
  // The tooltip zone under the pointer (an index into tooltips()) and
  // whether its tip is on screen.
  std::optional<std::size_t> tooltip_under_pointer() const { return tip_at_; }
  bool tooltip_shown() const { return tip_shown_; }
  const Pixmap* last_pixmap() const { return last_pixmap_.get(); }
  std::uint64_t presents() const { return presents_; }
  bool activate_on_click = false;

 private:
  struct Media {
    Rect rect;
    FrameSource source;
    double radius = 0;
    std::uint64_t stamp = 0;
    std::shared_ptr<const Pixmap> picture;
    std::uint32_t id = 0;
    bool mirrored = false;
    bool hidden = false;
  };
  // The last drop shadow and what it was made from: the body's alpha at a
  // pixel size, margin and offset. A body whose alpha is unchanged (the
  // control bar with its moving meter) reuses it instead of blurring again.
  struct ShadowCache {
    std::uint32_t width = 0, height = 0;
    std::int32_t margin = 0;
    std::uint32_t dy = 0;
    double scale = 0;
    std::vector<std::uint8_t> alpha;
    std::vector<std::uint8_t> pixels;  // the shadow alone, premultiplied RGBA
  };
  const std::vector<std::uint8_t>& shadow_for(const Pixmap& content, std::int32_t m);

  std::pair<double, double> to_points(std::int32_t x, std::int32_t y) const;
  std::optional<std::uint32_t> zone_at(double x, double y) const;
  // Runs `call` on the view unless it is in use; false when it was.
  bool with_view(const std::function<void(PanelView&)>& call);
  void handle(ViewResponse& response);
  void press(std::int32_t x, std::int32_t y, std::uint32_t clicks);
  void update_cursor();
  // Tooltip timing: a tip shows once the pointer has rested on a tooltip
  // zone (window timer 3) and goes after a while (timer 4), when the pointer
  // moves off the zone, or on a press or a key, after which the zone shows
  // no tip until the pointer has left it.
  void track_tooltip(double x, double y);
  void show_tooltip();
  void quiet_tooltip();

  std::shared_ptr<PanelView> view_;
  bool view_busy_ = false;
  std::unique_ptr<platform::panels::Window> window_;
  std::weak_ptr<Panel> owner_;
  double width_ = 0;
  double height_ = 0;
  double scale_ = 1.0;
  std::pair<std::int32_t, std::int32_t> position_{0, 0};
  std::vector<HitZone> zones_;
  std::map<std::uint32_t, ZoneAccess> access_;
  std::optional<std::uint32_t> focus_zone_;
  // Moves the keyboard to the next stop (or the one before): the zones in
  // the order they are read, left to right along each row, top to bottom,
  // a run of choices one stop (the chosen one).
  void step_focus(bool backwards);
  // The arrows within a run of choices: the next one (or the one before)
  // is chosen and takes the keyboard. False when the focus is on no run.
  bool step_choice(bool backwards);
  // The zones in reading order, each with the run of choices it is in
  // (0: none; runs are numbered from 1).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reading_order() const;
  std::optional<std::uint32_t> hover_;
  std::optional<std::uint32_t> pressed_;
  std::map<std::uint64_t, Animation> animations_;
  std::vector<std::pair<Rect, std::string>> tooltips_;
  std::optional<std::pair<double, double>> window_drag_;
  std::unique_ptr<Pixmap> last_pixmap_;
  ShadowCache shadow_cache_;
  std::vector<Media> media_;
  std::uint32_t next_media_id_ = 1;
  bool shadow_ = false;
  bool wants_frames_ = false;
  bool timer_running_ = false;
  bool dirty_ = true;
  bool repaint_posted_ = false;
  bool captured_ = false;
  std::optional<CursorKind> shown_cursor_;
  std::optional<std::size_t> tip_at_;
  bool tip_shown_ = false;
  bool tip_quiet_ = false;
  std::uint64_t presents_ = 0;
};

namespace canvas {

inline std::shared_ptr<Canvas> create(const Rect& frame, std::shared_ptr<PanelView> view) {
  return std::make_shared<Canvas>(frame, std::move(view));
}

struct ZoneState {
  double hover = 0;  // eased 0..1 over 0.12 s
  bool hovered = false;
  bool pressed = false;
};
// Says how a zone reads to assistive technology (see ZoneAccess).
void describe(Frame& frame, std::uint32_t id, ZoneAccess access);
// Registers a zone for this paint and tells how it looks.
ZoneState hit_zone(Frame& frame, std::uint32_t id, const Rect& rect, std::optional<std::string> tooltip = {});
// An eased value (ease-out cubic) per key: a key seen for the first time
// gives the target at once; a new target starts from the current value
// (or is reached at once when the frame's animations are off).
double animate(Frame& frame, std::uint64_t key, double target, double duration);
// Seconds on the process-wide animation clock (zero at its first reading).
double clock_now();

// The program's popup window shows panel menus; the host sets this on its
// UI thread. Without it a menu is dropped with a log line.
void set_menu_presenter(std::function<void(MenuRequest)> presenter);

}  // namespace canvas
}  // namespace palvoro
