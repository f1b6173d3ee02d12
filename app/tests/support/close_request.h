#pragma once
// For the tests that close the program's window the ways other programs
// do: WM_DELETE_WINDOW sent straight to the window by another client
// (stamped 0, or with a real server time), and _NET_CLOSE_WINDOW sent to
// the root, which is what a taskbar's or dock's Close sends and which the
// window manager passes on. Header only.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace palvoro::close_request {

enum class Way {
  DeleteStampedZero,     // WM_DELETE_WINDOW with time 0 (CurrentTime)
  DeleteWithServerTime,  // WM_DELETE_WINDOW with the server's time now
  NetCloseToRoot,        // _NET_CLOSE_WINDOW to the root, from a pager
};

inline const char* name_of(Way way) {
  switch (way) {
    case Way::DeleteStampedZero: return "WM_DELETE_WINDOW from another client, stamped 0";
    case Way::DeleteWithServerTime: return "WM_DELETE_WINDOW from another client, stamped with the server's time";
    case Way::NetCloseToRoot: return "_NET_CLOSE_WINDOW to the root, as a taskbar sends it";
  }
  return "";
}

namespace detail {

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The server's time now: the stamp of a property change on a window of
// our own, as a client that asks politely would take it.
inline xcb_timestamp_t server_time(xcb_connection_t* c, xcb_window_t root) {
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1, "t");
  xcb_flush(c);
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    // Only our own window's change: the connection may hear others'.
    const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
    const bool ours = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && n->window == w;
    if (ours) time = n->time;
    std::free(e);
    if (ours) break;
  }
  xcb_destroy_window(c, w);
  return time;
}

}  // namespace detail

// Sends the close request `way` to the client window `window` (its id as
// xdotool gives it) on `display`, once the X server has taken it. False when
// the display cannot be reached or refuses the request.
inline bool send(const std::string& display, const std::string& window, Way way) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = xcb_window_t(std::strtoul(window.c_str(), nullptr, 10));
  xcb_void_cookie_t sending{};
  if (way == Way::NetCloseToRoot) {
    m.type = detail::atom(c, "_NET_CLOSE_WINDOW");
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = 2;  // from a pager or taskbar
    sending = xcb_send_event_checked(c, 0, root,
                                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                     reinterpret_cast<const char*>(&m));
  } else {
    m.type = detail::atom(c, "WM_PROTOCOLS");
    m.data.data32[0] = detail::atom(c, "WM_DELETE_WINDOW");
    m.data.data32[1] = way == Way::DeleteWithServerTime ? detail::server_time(c, root) : XCB_CURRENT_TIME;
    sending = xcb_send_event_checked(c, 0, m.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  }
  // Waited for before the connection closes: the X server drops what it
  // has not yet read from a client that hung up, and a request written just
  // before the hang-up is often among it (seen as a close request that
  // never came, two times in three on a busy server).
  xcb_generic_error_t* refused = xcb_request_check(c, sending);
  const bool sent = !refused && !xcb_connection_has_error(c);
  std::free(refused);
  xcb_disconnect(c);
  return sent;
}

}  // namespace palvoro::close_request
