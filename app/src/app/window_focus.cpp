// Xlib stays in this file: its macros clash with the program's own names.

#include "app/src/app/window_focus.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace palvoro::app::window_focus {
namespace {

// A window named by a root property, 0 when unset.
Window root_window_property(Display* d, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window out = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1)
    out = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return out;
}

// What the wait for the stamp looks for. The predicate runs inside Xlib's
// event scan, with the connection held: it may call nothing of Xlib's (an
// atom asked for there can cost the program the events read meanwhile, a
// close request among them), so the atom is asked for before.
struct Stamp {
  Window window = 0;
  Atom atom = None;
};

Bool is_stamp(Display*, XEvent* e, XPointer arg) {
  const auto* want = reinterpret_cast<const Stamp*>(arg);
  return e->type == PropertyNotify && e->xproperty.window == want->window && e->xproperty.atom == want->atom;
}

// The X server's time now: an empty append to a property of the window
// comes back as a property change carrying the server's time (the window
// selects property changes, as every GLFW window does).
Time server_time(Display* d, Window x) {
  Stamp stamp{x, XInternAtom(d, "PALVORO_TIME_STAMP", False)};
  unsigned char none = 0;
  XChangeProperty(d, x, stamp.atom, XA_STRING, 8, PropModeAppend, &none, 0);
  XEvent e{};
  XIfEvent(d, &e, is_stamp, reinterpret_cast<XPointer>(&stamp));
  return e.xproperty.time;
}

// Whether `w` is `x` or lies inside it.
bool within(Display* d, Window w, Window x) {
  const Window root = DefaultRootWindow(d);
  for (int depth = 0; w && w != root && depth < 64; ++depth) {
    if (w == x) return true;
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return false;
    if (children) XFree(children);
    w = parent;
  }
  return false;
}

// The request to the front itself.
void send_front_request(Display* d, Window x, const FrontRequest& r) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // asked by a normal program
  e.xclient.data.l[1] = long(r.time);
  e.xclient.data.l[2] = long(r.active_before);
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

}  // namespace

FrontRequest ask_front(GLFWwindow* window) {
  Display* d = glfwGetX11Display();
  const Window x = window ? glfwGetX11Window(window) : 0;
  if (!d || !x) return {};
  const FrontRequest r{server_time(d, x), root_window_property(d, "_NET_ACTIVE_WINDOW")};
  send_front_request(d, x, r);
  return r;
}

bool ask_front_again(GLFWwindow* window, const FrontRequest& asked) {
  Display* d = glfwGetX11Display();
  const Window x = window ? glfwGetX11Window(window) : 0;
  if (!d || !x || asked.time == 0) return false;
  const Window active = root_window_property(d, "_NET_ACTIVE_WINDOW");
  if (active != asked.active_before || active == x) return false;
  send_front_request(d, x, asked);
  return true;
}

Hold take_keyboard(GLFWwindow* window) {
  Display* d = glfwGetX11Display();
  const Window x = window ? glfwGetX11Window(window) : 0;
  if (!d || !x) return Hold::NotShown;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable) return Hold::NotShown;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (within(d, focus, x)) return Hold::Held;
  const Window active = root_window_property(d, "_NET_ACTIVE_WINDOW");
  // The window manager's own check window and the root hold no one's
  // keyboard; any other window does, and keeps it.
  const Window check = root_window_property(d, "_NET_SUPPORTING_WM_CHECK");
  const bool nobodys = focus == None || focus == PointerRoot || focus == DefaultRootWindow(d) || (check && focus == check);
  const bool ours = active == x || (active && within(d, active, x));
  if (!nobodys || !(ours || active == 0)) return Hold::Elsewhere;
  XSetInputFocus(d, x, RevertToParent, server_time(d, x));
  XFlush(d);
  return Hold::Taken;
}

}  // namespace palvoro::app::window_focus
