#include "platform/src/linux/x11_connection.h"
#include "platform/src/screen/window_frames.h"

namespace palvoro::platform::screen {

using x11::Reply;

bool window_exists(std::uint32_t window) {
  auto x = x11::Connection::open();
  if (!x || window == 0) return false;
  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(x->get(), xcb_get_window_attributes(x->get(), window), nullptr));
  return a != nullptr;
}

std::optional<display::PixelRect> window_frame(std::uint32_t window) {
  auto x = x11::Connection::open();
  if (!x || window == 0) return std::nullopt;
  xcb_connection_t* c = x->get();
  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!g) return std::nullopt;
  Reply<xcb_translate_coordinates_reply_t> t(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x->root(), 0, 0), nullptr));
  if (!t) return std::nullopt;
  // The translation gives the inside corner; the frame starts at the border.
  const std::uint32_t border = g->border_width;
  return display::PixelRect{t->dst_x - static_cast<std::int32_t>(border),
                            t->dst_y - static_cast<std::int32_t>(border), g->width + 2 * border,
                            g->height + 2 * border};
}

}  // namespace palvoro::platform::screen
