#include "ui-kit/src/host/clipboard_picture.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace palvoro::ui_kit {
namespace {

using Clock = std::chrono::steady_clock;

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event, waiting until the deadline; none once it has passed.
Reply<xcb_generic_event_t> next_event(xcb_connection_t* c, Clock::time_point deadline) {
  while (true) {
    if (auto* e = xcb_poll_for_event(c)) return Reply<xcb_generic_event_t>(e);
    if (xcb_connection_has_error(c)) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return nullptr;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    (void)::poll(&fd, 1, int(left));
  }
}

// Reads and deletes the property; its type and bytes.
// (The length is in 4-byte units; the server's byte count must not wrap.)
std::optional<std::pair<xcb_atom_t, std::vector<std::uint8_t>>> take_property(xcb_connection_t* c, xcb_window_t w,
                                                                               xcb_atom_t property, std::size_t max_bytes) {
  const auto units = std::uint32_t(std::min<std::size_t>(max_bytes / 4 + 1, 0x3FFFFFFF));
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 1, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr));
  if (!r) return std::nullopt;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
  const int len = xcb_get_property_value_length(r.get());
  return std::pair{r->type, std::vector<std::uint8_t>(data, data + std::max(len, 0))};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout, std::size_t max_bytes) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return std::nullopt;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> hold(c, xcb_disconnect);
  if (!c || xcb_connection_has_error(c)) return std::nullopt;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::nullopt;

  const xcb_atom_t clipboard = atom(c, "CLIPBOARD"), png = atom(c, "image/png"), incr = atom(c, "INCR"),
                   target = atom(c, "PALVORO_PASTED_PICTURE");
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(c, w, clipboard, png, target, XCB_CURRENT_TIME);
  xcb_flush(c);

  const auto deadline = Clock::now() + timeout;
  // The owner answers with the picture, or with INCR and then the picture in
  // parts, each announced by a new value of the property.
  bool incremental = false;
  std::vector<std::uint8_t> bytes;
  while (auto e = next_event(c, deadline)) {
    const std::uint8_t type = e->response_type & 0x7f;
    if (type == XCB_SELECTION_NOTIFY && !incremental) {
      const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e.get());
      if (n->property == XCB_ATOM_NONE) return std::nullopt;  // no picture offered
      auto got = take_property(c, w, target, max_bytes);
      xcb_flush(c);
      if (!got) return std::nullopt;
      if (got->first == incr) {
        incremental = true;
        continue;
      }
      if (got->first != png || got->second.empty() || got->second.size() > max_bytes) return std::nullopt;
      return std::move(got->second);
    }
    if (type == XCB_PROPERTY_NOTIFY && incremental) {
      const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e.get());
      if (n->atom != target || n->state != XCB_PROPERTY_NEW_VALUE) continue;
      auto got = take_property(c, w, target, max_bytes);
      xcb_flush(c);
      if (!got) return std::nullopt;
      if (got->second.empty()) return bytes.empty() ? std::nullopt : std::optional(std::move(bytes));
      if (bytes.size() + got->second.size() > max_bytes) return std::nullopt;
      bytes.insert(bytes.end(), got->second.begin(), got->second.end());
    }
  }
  return std::nullopt;
}

}  // namespace palvoro::ui_kit
