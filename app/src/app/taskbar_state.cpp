// Xlib stays in this file: its macros clash with the program's own names.

#include "app/src/app/taskbar_state.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace palvoro::app::taskbar_state {

void write_skip(GLFWwindow* window) {
  Display* d = glfwGetX11Display();
  const Window x = window ? glfwGetX11Window(window) : 0;
  // Without an X11 connection or window there is nothing to mark.
  if (!d || !x) return;
  Atom skip = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
  // Appending keeps the states already in the property. For format 32 Xlib reads an array of
  // longs, which is the size of an Atom, so `skip` is passed as it is.
  XChangeProperty(d, x, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<unsigned char*>(&skip), 1);
  XFlush(d);
}

void ask_skip(GLFWwindow* window, bool skip) {
  Display* d = glfwGetX11Display();
  const Window x = window ? glfwGetX11Window(window) : 0;
  if (!d || !x) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  // l[2] stays 0 from the initialisation: no second state changes with this one.
  e.xclient.data.l[0] = skip ? 1 : 0;  // add, remove
  e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False));
  e.xclient.data.l[3] = 1;  // asked by a normal program
  // Sent to the root window with these masks, the event reaches the window manager, which makes
  // the change itself.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

}  // namespace palvoro::app::taskbar_state
