#include "ui-kit/src/host/wm_check.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/src/log.h"

namespace palvoro::ui_kit {

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// The window a WINDOW property of `window` names, read the way the window
// library reads it; none when the window or the property is missing.
std::optional<xcb_window_t> named_window(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  std::optional<xcb_window_t> out;
  if (r && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
    out = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
  std::free(r);
  return out;
}

bool window_exists(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const bool exists = r != nullptr;
  std::free(r);
  return exists;
}

void watch_properties(xcb_connection_t* c, xcb_window_t window) {
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_discard_reply(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask).sequence);
}

// Waits for any event until `deadline`; false when the time ran out.
bool wait_for_event(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline) {
  xcb_flush(c);
  for (;;) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      std::free(e);
      while ((e = xcb_poll_for_event(c))) std::free(e);
      return true;
    }
    if (xcb_connection_has_error(c)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&fd, 1, int(left.count()));
  }
}

}  // namespace

WmCheck settle_wm_check(const char* display_name, std::chrono::milliseconds wait) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display_name, &screen_number);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return WmCheck::NoDisplay;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  WmCheck outcome = WmCheck::Absent;
  std::optional<xcb_window_t> watched;
  bool watching_root = false;
  for (;;) {
    const std::optional<xcb_window_t> named = check == XCB_ATOM_NONE ? std::nullopt : named_window(c, root, check);
    if (!named) break;
    if (named_window(c, *named, check)) {
      outcome = WmCheck::Running;
      break;
    }
    // A window that is gone says no more; one that exists may be a window
    // manager's own, marked a moment after the root.
    const bool exists = window_exists(c, *named);
    if (exists && std::chrono::steady_clock::now() < deadline) {
      if (!watching_root) watch_properties(c, root), watching_root = true;
      if (watched != named) watch_properties(c, *named), watched = named;
      wait_for_event(c, deadline);
      continue;
    }
    // Taken back only while the root still names that window: a window
    // manager starting meanwhile keeps what it set.
    xcb_grab_server(c);
    if (named_window(c, root, check) == named && !named_window(c, *named, check)) {
      xcb_delete_property(c, root, check);
      outcome = WmCheck::Removed;
    }
    xcb_ungrab_server(c);
    // A round trip: the mark is gone before the window library, or anyone
    // told so, looks at it from another connection.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (outcome == WmCheck::Removed) {
      log::line("window", exists ? "the window manager's check window never answered; its mark on the desktop "
                                   "was taken back"
                                 : "a window manager that ended left its mark on the desktop; it was taken back");
      break;
    }
  }
  xcb_disconnect(c);
  return outcome;
}

void* x_error_handler() {
  XErrorHandler current = XSetErrorHandler(nullptr);
  XSetErrorHandler(current);
  return reinterpret_cast<void*>(current);
}

void set_x_error_handler(void* handler) { XSetErrorHandler(reinterpret_cast<XErrorHandler>(handler)); }

}  // namespace palvoro::ui_kit
