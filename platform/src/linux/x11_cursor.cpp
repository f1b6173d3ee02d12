// The pointer's picture on X11 through XFixes.

#include <xcb/xfixes.h>

#include "platform/src/cursor/cursor_source.h"
#include "platform/src/linux/x11_connection.h"

namespace palvoro::platform::cursor {
namespace {

class X11CursorSource final : public CursorSource {
 public:
  explicit X11CursorSource(x11::Connection conn) : conn_(std::move(conn)) {}

  Status init() {
    xcb_connection_t* c = conn_.get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (ext == nullptr || !ext->present) return fail(Error("the X server has no XFixes extension"));
    x11::Reply<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!v) return fail(Error("the X server's XFixes did not answer"));
    return ok();
  }

  Result<std::optional<std::uint64_t>> current_serial() override {
    PV_TRY_ASSIGN(CursorShape shape, read(false));
    if (shape.width == 0 || shape.height == 0) return std::optional<std::uint64_t>();
    return std::optional<std::uint64_t>(shape.serial);
  }

  Result<CursorShape> current_shape() override { return read(true); }

 private:
  Result<CursorShape> read(bool pixels) {
    xcb_connection_t* c = conn_.get();
    // The image and its name in one reply (XFixes 2): a themed pointer is
    // named by the toolkit that loaded it.
    x11::Reply<xcb_xfixes_get_cursor_image_and_name_reply_t> r(
        xcb_xfixes_get_cursor_image_and_name_reply(c, xcb_xfixes_get_cursor_image_and_name(c), nullptr));
    if (!r) return fail(Error("reading the cursor image failed"));
    CursorShape s;
    s.serial = r->cursor_serial;
    s.width = r->width;
    s.height = r->height;
    s.hotspot_x = r->xhot;
    s.hotspot_y = r->yhot;
    s.x = r->x;
    s.y = r->y;
    if (!pixels) return s;
    const int name_length = xcb_xfixes_get_cursor_image_and_name_name_length(r.get());
    if (name_length > 0 && name_length <= 256)
      s.name.assign(xcb_xfixes_get_cursor_image_and_name_name(r.get()), static_cast<std::size_t>(name_length));
    const std::uint32_t* argb = xcb_xfixes_get_cursor_image_and_name_cursor_image(r.get());
    const int count = xcb_xfixes_get_cursor_image_and_name_cursor_image_length(r.get());
    if (count < 0 || static_cast<std::uint64_t>(count) < static_cast<std::uint64_t>(s.width) * s.height) {
      return fail(Error("cursor image of the wrong size"));
    }
    s.rgba.resize(static_cast<std::size_t>(s.width) * s.height * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.width) * s.height; ++i) {
      const std::uint32_t p = argb[i];
      const std::uint32_t a = p >> 24;
      auto straight = [a](std::uint32_t v) -> std::uint8_t {
        if (a == 0) return 0;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
      };
      s.rgba[i * 4 + 0] = straight((p >> 16) & 0xff);
      s.rgba[i * 4 + 1] = straight((p >> 8) & 0xff);
      s.rgba[i * 4 + 2] = straight(p & 0xff);
      s.rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return s;
  }

  x11::Connection conn_;
};

}  // namespace

Result<std::unique_ptr<CursorSource>> CursorSource::open() {
  auto conn = x11::Connection::open();
  if (!conn) return fail(std::move(conn.error()));
  auto source = std::make_unique<X11CursorSource>(std::move(*conn));
  if (auto s = source->init(); !s) return fail(std::move(s.error()));
  return std::unique_ptr<CursorSource>(std::move(source));
}

}  // namespace palvoro::platform::cursor
