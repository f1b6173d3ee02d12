#pragma once
// A connection to the X display named by DISPLAY, closed when it goes out of
// scope, and the replies of XCB freed the same way. For the Linux back ends.

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

#include "base/src/error.h"

namespace palvoro::platform::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class Connection {
 public:
  ~Connection() {
    if (conn_) xcb_disconnect(conn_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& o) noexcept : conn_(o.conn_), screen_(o.screen_) { o.conn_ = nullptr; }

  // Fails with "no X display is available" and the reason beneath it.
  static Result<Connection> open();

  xcb_connection_t* get() const { return conn_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }

 private:
  Connection(xcb_connection_t* conn, xcb_screen_t* screen) : conn_(conn), screen_(screen) {}
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace palvoro::platform::x11
