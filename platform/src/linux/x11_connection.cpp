#include "platform/src/linux/x11_connection.h"

#include <fmt/format.h>

namespace palvoro::platform::x11 {

Result<Connection> Connection::open() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return fail(Error("DISPLAY is not set").context("no X display is available"));
  }
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(name, &screen_number);
  if (int err = xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return fail(Error(fmt::format("cannot connect to {} (XCB error {})", name, err))
                    .context("no X display is available"));
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0 || it.data == nullptr) {
    xcb_disconnect(conn);
    return fail(Error(fmt::format("{} has no screen {}", name, screen_number))
                    .context("no X display is available"));
  }
  return Connection(conn, it.data);
}

}  // namespace palvoro::platform::x11
