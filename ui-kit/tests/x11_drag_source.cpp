/*
 * Builds one XDND client message by hand and sends it straight to the target window, so a test can
 * play the dragging program without a real drag.
 */
#include "ui-kit/tests/x11_drag_source.h"

#include <X11/Xlib.h>

namespace palvoro::ui_kit::testing {

bool send_drag_message(void* display_handle, unsigned long target, unsigned long source, DragMessage message,
                       bool files) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display) return false;
  // Indexed by the enum's value, so the order must match DragMessage.
  const char* names[] = {"XdndEnter", "XdndPosition", "XdndLeave"};
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = XInternAtom(display, names[int(message)], False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(source);
  switch (message) {
    case DragMessage::Enter:
      e.xclient.data.l[1] = 5L << 24;  // version 5, at most three types
      e.xclient.data.l[2] = long(XInternAtom(display, files ? "text/uri-list" : "text/plain", False));
      break;
    case DragMessage::Position:
      e.xclient.data.l[2] = (100L << 16) | 100L;  // the pointer on the root window
      e.xclient.data.l[4] = long(XInternAtom(display, "XdndActionCopy", False));
      break;
    case DragMessage::Leave: break;
  }
  const Status sent = XSendEvent(display, target, False, NoEventMask, &e);
  // XSendEvent only queues the request in Xlib's buffer; without the flush the target might not
  // see it until some later call.
  XFlush(display);
  return sent != 0;
}

}  // namespace palvoro::ui_kit::testing
