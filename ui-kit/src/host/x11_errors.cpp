// Errors the display answers on the window library's connection. Xlib's own
// handlers end the program on the spot (exit, without saving) for any error
// at all, and the window library puts them back after some of its calls:
// here an error is logged and, when it says one of our windows no longer
// exists (another program destroyed it), the window is marked gone for the
// frame loop to end the program properly. A lost connection cannot be
// carried on from; the program's hook keeps what it can first.

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/log.h"

namespace palvoro::ui_kit {

namespace {

struct Watched {
  std::mutex mutex;
  std::vector<unsigned long> windows;       // ours, while they are open
  std::vector<unsigned long> gone;          // ours that the display says no longer exist
  std::function<void()> connection_lost;
  std::atomic<int> logged{0};
  Display* display = nullptr;  // whose destroy notices are watched
  Bool (*previous)(Display*, XEvent*, xEvent*) = nullptr;
};

Watched& watched() {
  static Watched* w = new Watched;  // used by handlers until the very end
  return *w;
}

// A busy connection can answer the same error once a frame: the first few
// are enough to tell what happened.
constexpr int kLoggedErrors = 20;

// With the lock held.
void mark_gone(Watched& w, unsigned long window) {
  const bool ours = std::find(w.windows.begin(), w.windows.end(), window) != w.windows.end();
  if (ours && std::find(w.gone.begin(), w.gone.end(), window) == w.gone.end()) w.gone.push_back(window);
}

int on_x_error(Display* display, XErrorEvent* e) {
  Watched& w = watched();
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    std::lock_guard lock(w.mutex);
    mark_gone(w, e->resourceid);
  }
  if (w.logged.fetch_add(1) < kLoggedErrors) {
    char text[128] = {};
    XGetErrorText(display, e->error_code, text, sizeof text);
    log::line("window", fmt::format("the display answered an error: {} (request {}.{}, resource 0x{:x})", text,
                                    int(e->request_code), int(e->minor_code), e->resourceid));
  }
  return 0;
}

int on_x_io_error(Display*) {
  static std::atomic<bool> once{false};
  if (!once.exchange(true)) {
    log::line("window", "the connection to the display was lost");
    std::function<void()> hook;
    {
      std::lock_guard lock(watched().mutex);
      hook = watched().connection_lost;
    }
    if (hook) hook();
  }
  // Nothing more can be drawn or asked of the display. Ended at once, not
  // through `exit`: other threads may still be drawing.
  ::_exit(1);
}

// The window library drops the notice that a window was destroyed; it is
// read here as it comes off the connection (the conversion of each such
// event is wrapped, nothing is taken from the queue), so that a window
// destroyed while the program draws nothing is seen at once.
Bool convert_destroy(Display* display, XEvent* event, xEvent* wire) {
  Watched& w = watched();
  Bool (*previous)(Display*, XEvent*, xEvent*) = nullptr;
  {
    std::lock_guard lock(w.mutex);
    previous = w.previous;
  }
  const Bool kept = (previous ? previous : _XWireToEvent)(display, event, wire);
  if (event->type == DestroyNotify) {
    std::lock_guard lock(w.mutex);
    if (display == w.display) mark_gone(w, event->xdestroywindow.window);
  }
  return kept;
}

}  // namespace

void watch_x_errors() {
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
}

void watch_x_destroy(void* display_handle) {
  auto* display = static_cast<Display*>(display_handle);
  Watched& w = watched();
  {
    std::lock_guard lock(w.mutex);
    if (!display || w.display) return;  // one connection: the window library's
    w.display = display;
  }
  // Set outside the lock: the conversion takes it with the connection held.
  const auto previous = XESetWireToEvent(display, DestroyNotify, convert_destroy);
  std::lock_guard lock(w.mutex);
  w.previous = previous;
}

void note_own_x_window(unsigned long window) {
  std::lock_guard lock(watched().mutex);
  watched().windows.push_back(window);
}

void forget_own_x_window(unsigned long window) {
  Watched& w = watched();
  std::lock_guard lock(w.mutex);
  std::erase(w.windows, window);
  std::erase(w.gone, window);
}

bool x_window_gone(unsigned long window) {
  Watched& w = watched();
  std::lock_guard lock(w.mutex);
  return std::find(w.gone.begin(), w.gone.end(), window) != w.gone.end();
}

void set_x_connection_lost(std::function<void()> hook) {
  std::lock_guard lock(watched().mutex);
  watched().connection_lost = std::move(hook);
}

}  // namespace palvoro::ui_kit
