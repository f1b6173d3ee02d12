#pragma once
// Panel windows: borderless windows that float above every other window,
// show pixels drawn by the program (premultiplied RGBA with per-pixel
// alpha), never appear in task lists and are normally left out of screen
// captures. They are driven from one thread (the program's UI thread); their
// events are handled when that thread calls `dispatch_pending`, which it does
// whenever `connection_fd` is readable, `has_pending` is true or the time of
// `next_timeout_ms` has come. Nothing here blocks or spins.
//
// On Linux: override-redirect 32-bit ARGB windows on a connection of their
// own, pixels put through MIT-SHM; a window made `managed` is the window
// manager's instead, undecorated and kept above ordinary windows. Without a compositing manager X does not
// blend alpha: a window then takes the shape of its opaque pixels (XShape)
// and a window the caller marks as covering a whole display shows its pixels
// over a still of the display taken when it was shown. Stacking is
// kept by the caller: `set_restack_handler` reports any restacking of the
// other top-level windows so that panels can be raised again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/src/error.h"
#include "platform/src/display/monitors.h"

namespace palvoro::platform::panels {

// What a panel window reports to its owner, in window pixels (origin at the
// window's top-left corner).
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // The pointer moved over the window, or anywhere while the window holds it.
  virtual void pointer_moved(std::int32_t x, std::int32_t y) = 0;
  // The left button went down; clicks is 2 for the second press of a double
  // click (same spot, within the double-click time), else 1.
  virtual void left_down(std::int32_t x, std::int32_t y, std::uint32_t clicks) = 0;
  virtual void left_up(std::int32_t x, std::int32_t y) = 0;
  // The wheel turned over the window: steps > 0 away from the person (up),
  // < 0 toward them. Most windows ignore it.
  virtual void wheel(std::int32_t x, std::int32_t y, std::int32_t steps) { (void)x, (void)y, (void)steps; }
  // The pointer left the window (nothing held).
  virtual void pointer_left() = 0;
  // Another window took the pointer while this one held it.
  virtual void capture_lost() = 0;
  struct Key {
    std::string text;            // what the key types (compose applied); may be empty
    std::uint16_t vk = 0xFF;     // virtual key code; 0xFF when the key has none
    bool extended = false;
    bool shift = false, ctrl = false, alt = false, win = false;
  };
  // A key went down while the window had the keyboard focus.
  virtual void key_down(const Key& key) = 0;
  virtual void timer(std::uint32_t id) = 0;
  // A request made with `post_repaint` has come round.
  virtual void repaint_requested() = 0;
  // A compositing manager started or stopped: what blends, a shadow, must
  // be drawn again (or left out). The window keeps showing what it had.
  virtual void compositing_changed() { repaint_requested(); }
  // Another client destroyed the window: a new one with a new id took its
  // place, with the same place, size, input shape and visibility. Its
  // owner draws it again (the new window shows nothing until then).
  virtual void window_replaced(std::uint32_t old_id, std::uint32_t new_id) {
    (void)old_id, (void)new_id;
    repaint_requested();
  }
  // The desktop asked a managed window to close (Alt+F4, Close in a task
  // list or window switcher).
  virtual void close_requested() {}
};

struct WindowOptions {
  std::string name = "Palvoro";     // the window's title (WM_NAME, _NET_WM_NAME)
  bool focusable = false;           // may take the keyboard focus
  bool excluded_from_capture = true;
  // Covers a whole display: without a compositing manager its pixels are
  // drawn over a still of what lies beneath (a picker that dims the screen
  // while a person chooses).
  bool covers_display = false;
  // Takes the shape of what it draws also under a compositing manager (its
  // pixels that are not fully clear), so that what it leaves clear is free
  // of the window for input, for the compositing manager and for captures:
  // a frame drawn around something that goes on moving.
  bool shaped = false;
  // One of the desktop's own windows rather than a panel over them: the
  // window manager manages it, so that it is listed in its window switcher
  // (Alt+Tab) and task list and takes the keyboard the way any program's
  // window does. It is undecorated, placed where it is asked to be, keeps
  // its size and stays above ordinary windows; raising it is left to the
  // window manager. Left out of captures and held off a take's recorded
  // place like the other panels.
  bool managed = false;
};

enum class Cursor : std::uint8_t { Arrow, Cross, Hand, IBeam, SizeWE, SizeNS, SizeNWSE, SizeNESW, SizeAll };

class Window {
 public:
  virtual ~Window() = default;

  // Creates the window hidden at (0, 0), 1 × 1. `events` must outlive the
  // window. Fails with the reason (no display, no 32-bit visual, the server
  // refused).
  static Result<std::unique_ptr<Window>> create(const WindowOptions& options, WindowEvents* events);

  virtual std::uint32_t id() const = 0;  // the X window
  // Moves and sizes the window (desktop pixels of its top-left corner).
  virtual void set_geometry(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) = 0;
  virtual void move(std::int32_t x, std::int32_t y) = 0;
  // Puts the pixels on screen: premultiplied RGBA, rows top to bottom
  // without padding; the window takes this size when it differs.
  virtual void present(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) = 0;
  virtual void show() = 0;  // mapped on top
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual void raise() = 0;
  // Gives this window the keyboard focus (focusable windows only).
  virtual void activate() = 0;
  // Pointer input passes through to what lies beneath.
  virtual void set_click_through(bool on) = 0;
  virtual void set_cursor(Cursor cursor) = 0;
  // Keeps the pointer's events while the left button is up (a capture
  // beyond the button's own implicit one); `release_pointer` ends it.
  virtual void hold_pointer() = 0;
  virtual void release_pointer() = 0;
  // Window timers: `timer` is called every period until stopped; starting
  // a running id restarts it.
  virtual bool start_timer(std::uint32_t id, std::uint32_t period_ms) = 0;
  virtual void stop_timer(std::uint32_t id) = 0;
  // Queues one `repaint_requested` for the next dispatch; false when the
  // window's connection is gone.
  virtual bool post_repaint() = 0;
};

// --- the panel connection -------------------------------------------------------

// The descriptor to poll for the panels' events; -1 while no panel
// connection is open.
int connection_fd();
// Whether queued work (posted repaints, events already read) waits, so that
// the caller must not block.
bool has_pending();
// Milliseconds until the next window timer is due; -1 when none runs.
int next_timeout_ms();
// Handles every event that has arrived, due timers and posted repaints.
// When the connection breaks, every panel window is closed (its owner sees
// no more events), one line is logged and `connection_fd` gives -1.
void dispatch_pending();

// Waits until the display server has handled every request made so far.
void sync();

// Called after any other top-level window was restacked or mapped.
void set_restack_handler(std::function<void()> handler);
// Called when the monitors or the work area changed.
void set_displays_changed_handler(std::function<void()> handler);

// Whether a compositing manager runs (it blends the panels' alpha).
bool compositing();
// Whether the desktop wants animations (Gtk/EnableAnimations of its
// XSETTINGS, followed as it changes); none while no settings manager
// publishes it or no panel connection is open.
std::optional<bool> animations_enabled();
// The desktop's work area (_NET_WORKAREA of the current desktop), or
// nothing when the window manager publishes none.
std::optional<display::PixelRect> work_area();
// The pointer in desktop pixels; nothing when it cannot be read.
std::optional<std::pair<std::int32_t, std::int32_t>> pointer();
// The window that has the keyboard focus (0 when none or unknown), and
// giving it back to a window that is not a panel.
std::uint32_t focused_window();
void focus_window(std::uint32_t window);

}  // namespace palvoro::platform::panels
