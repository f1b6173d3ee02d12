// The window manager's interactive move (_NET_WM_MOVERESIZE), for windows
// whose title bar the program draws itself. Kept apart: the X headers'
// macros would clash with the kit's names.

#include <X11/Xlib.h>

namespace palvoro::ui_kit {

bool start_system_move(void* display_handle, unsigned long window) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || !window) return false;
  Window root = DefaultRootWindow(display), child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
  // The press that began the drag holds the pointer: the manager takes it.
  XUngrabPointer(display, CurrentTime);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = root_x;
  e.xclient.data.l[1] = root_y;
  e.xclient.data.l[2] = 8;  // move
  e.xclient.data.l[3] = Button1;
  e.xclient.data.l[4] = 1;  // a normal application
  const Status sent =
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
  return sent != 0;
}

}  // namespace palvoro::ui_kit
