// Files dragged over the program's windows. The windowing library answers
// the drag-and-drop messages itself and reports only the drop; the hover is
// read here, as each message comes off the X connection: the library's own
// conversion of client messages is wrapped, so every XdndEnter, XdndLeave and
// XdndDrop addressed to one of our windows is seen whoever reads it, and
// nothing is taken from the queue. Kept apart: the X headers'
// macros would clash with the kit's names.

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <map>
#include <mutex>

namespace palvoro::ui_kit {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct Watch {
  Display* display = nullptr;
  WireToEvent previous = nullptr;
  Atom enter = 0, leave = 0, drop = 0, uri_list = 0;
};

std::mutex g_lock;
Watch g_watch;                                 // one connection: the windowing library's
std::map<unsigned long, bool> g_hovering;      // window → files over it now

Bool convert(Display* display, XEvent* event, xEvent* wire) {
  WireToEvent previous = nullptr;
  {
    std::lock_guard guard(g_lock);
    previous = g_watch.previous;
  }
  // Until the library's own conversion is known, Xlib's standard one.
  const Bool kept = (previous ? previous : _XWireToEvent)(display, event, wire);
  if (event->type != ClientMessage || event->xclient.format != 32) return kept;
  const XClientMessageEvent& m = event->xclient;
  std::lock_guard guard(g_lock);
  if (display != g_watch.display) return kept;
  const auto found = g_hovering.find(m.window);
  if (found == g_hovering.end()) return kept;
  if (m.message_type == g_watch.enter) {
    // Up to three offered types come with the message; more sit in a
    // property of the source that cannot be read from here, so a longer
    // list counts as one that may hold files.
    bool files = (m.data.l[1] & 1) != 0;
    for (int i = 2; i < 5; ++i) files = files || Atom(m.data.l[i]) == g_watch.uri_list;
    found->second = files;
  } else if (m.message_type == g_watch.leave || m.message_type == g_watch.drop) {
    found->second = false;
  }
  return kept;
}

}  // namespace

bool watch_x_drags(void* display_handle, unsigned long window) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || !window) return false;
  // The atoms are asked for before the connection is watched: the
  // conversion runs with the connection locked and may ask nothing.
  const Atom enter = XInternAtom(display, "XdndEnter", False);
  const Atom leave = XInternAtom(display, "XdndLeave", False);
  const Atom drop = XInternAtom(display, "XdndDrop", False);
  const Atom uri_list = XInternAtom(display, "text/uri-list", False);
  bool install = false;
  {
    std::lock_guard guard(g_lock);
    if (g_watch.display && g_watch.display != display) return false;  // one connection is watched
    install = !g_watch.display;
    if (install) g_watch = Watch{display, nullptr, enter, leave, drop, uri_list};
    g_hovering[window] = false;
  }
  if (install) {
    // Set outside the lock: the conversion takes it with the connection held.
    const WireToEvent previous = XESetWireToEvent(display, ClientMessage, convert);
    std::lock_guard guard(g_lock);
    g_watch.previous = previous;
  }
  return true;
}

void forget_x_drags(unsigned long window) {
  std::lock_guard guard(g_lock);
  g_hovering.erase(window);
}

bool x_files_hovering(unsigned long window) {
  std::lock_guard guard(g_lock);
  const auto found = g_hovering.find(window);
  return found != g_hovering.end() && found->second;
}

void x_drag_ended(unsigned long window) {
  std::lock_guard guard(g_lock);
  if (auto found = g_hovering.find(window); found != g_hovering.end()) found->second = false;
}

}  // namespace palvoro::ui_kit
