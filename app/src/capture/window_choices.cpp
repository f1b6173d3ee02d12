/*
 * Asks the X server for the desktop's windows and for the frame of a single one. list reads the
 * stacking order from the root window, then queries each window in turn and leaves out those that
 * pixel_frame or the size test rejects. Both entry points open their own connection and look up
 * the atoms once per call. A window can vanish between two requests, so the helpers answer a
 * failed read with an empty value instead of stopping the walk.
 */
#include "app/src/capture/window_choices.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "app/src/native/program_icons.h"
#include "app/src/native/os.h"
#include "platform/src/linux/x11_connection.h"
#include "recorder/src/display.h"

namespace palvoro::window_choices {
namespace {

using platform::x11::Connection;
using platform::x11::Reply;

// The 0 lets the server create a name it does not know yet, so NONE here means that the request
// failed.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Reads a property made of 32-bit items. max_words counts such items, while the reply's length is
// in bytes, hence the division by 4. A missing property has format 0 and gives an empty list.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                                     std::uint32_t max_words) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, max_words), nullptr));
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  const int n = xcb_get_property_value_length(r.get()) / 4;
  return std::vector<std::uint32_t>(v, v + std::max(n, 0));
}

std::string text_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop) {
  // The limit is in units of four bytes, so at most 4096 bytes of text are read. Any property type
  // is accepted as long as its items are single bytes.
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!r || r->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     static_cast<std::size_t>(std::max(xcb_get_property_value_length(r.get()), 0)));
}

// The property names used below, resolved to atoms. Each one costs a round trip to the server, so
// a set is built once and passed along.
struct Atoms {
  xcb_atom_t stacking, state, hidden, pid, extents, name;
  explicit Atoms(xcb_connection_t* c)
      : stacking(atom(c, "_NET_CLIENT_LIST_STACKING")),
        state(atom(c, "_NET_WM_STATE")),
        hidden(atom(c, "_NET_WM_STATE_HIDDEN")),
        pid(atom(c, "_NET_WM_PID")),
        extents(atom(c, "_NET_FRAME_EXTENTS")),
        name(atom(c, "_NET_WM_NAME")) {}
};

// The window's outer frame in root pixels; none when unmapped or minimised.
std::optional<std::array<std::int32_t, 4>> pixel_frame(xcb_connection_t* c, xcb_window_t root, const Atoms& a,
                                                       xcb_window_t w) {
  Reply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  // Viewable means that the window and all its ancestors are mapped.
  if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  const auto states = cardinals(c, w, a.state, XCB_ATOM_ATOM, 64);
  // A window manager may leave a minimised window mapped and only mark it hidden, so the map state
  // alone is not enough.
  if (std::find(states.begin(), states.end(), a.hidden) != states.end()) return std::nullopt;
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  // The geometry's own position is relative to the parent, which may be the manager's frame
  // window, so the window's origin is translated to the root.
  Reply<xcb_translate_coordinates_reply_t> t(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
  if (!g || !t) return std::nullopt;
  std::int32_t x = t->dst_x, y = t->dst_y, width = g->width, height = g->height;
  const auto ext = cardinals(c, w, a.extents, XCB_ATOM_CARDINAL, 4);
  // The four values are left, right, top and bottom. A client area of 800 x 600 at (102, 130) with
  // extents 2, 2, 30, 2 gives 804 x 632 at (100, 100). With an incomplete list or a value of 1024
  // or more, the client area is used as it is.
  if (ext.size() == 4 && std::all_of(ext.begin(), ext.end(), [](std::uint32_t e) { return e < 1024; })) {
    x -= static_cast<std::int32_t>(ext[0]);
    y -= static_cast<std::int32_t>(ext[2]);
    width += static_cast<std::int32_t>(ext[0] + ext[1]);
    height += static_cast<std::int32_t>(ext[2] + ext[3]);
  }
  return std::array<std::int32_t, 4>{x, y, width, height};
}

// Converts both corners and takes the size as their difference, so the right and bottom edges land
// where the conversion puts those points.
capture::Rect to_points(const std::array<std::int32_t, 4>& px) {
  const display::Point a = display::to_logical(px[0], px[1]);
  const display::Point b = display::to_logical(px[0] + px[2], px[1] + px[3]);
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// The app's icon at 96 x 96, premultiplied: the window's own picture, else
// the icon of the desktop entry that starts its process; none without either.
std::shared_ptr<const Pixmap> read_icon(xcb_window_t w, std::uint32_t pid) {
  constexpr std::uint16_t kSide = 96;
  const auto rgba = program_icon::window_icon(w, pid, kSide);
  if (!rgba || rgba->size() < std::size_t(kSide) * kSide * 4) return nullptr;
  auto out = std::make_shared<Pixmap>(kSide, kSide);
  for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i) {
    const std::uint8_t* in = rgba->data() + i * 4;
    std::uint8_t* p = out->pixels.data() + i * 4;
    // Premultiplies with whole numbers, rounding down: a channel of 200 at alpha 128 becomes 100.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(in[c] * in[3] / 255);
    p[3] = in[3];
  }
  return out;
}

}  // namespace

std::vector<picker::WindowChoice> list(bool show_own) {
  std::vector<picker::WindowChoice> out;
  auto conn = Connection::open();
  if (!conn) return out;
  xcb_connection_t* c = conn->get();
  const Atoms a(c);
  // Kept for the life of the thread. A null icon is stored too, so a process without one is not
  // searched again, and the first window listed for a process supplies the icon for its others.
  thread_local std::map<std::uint32_t, std::shared_ptr<const Pixmap>> icons;
  // The window manager gives this list from the bottom up, hence the reversal.
  auto stack = cardinals(c, conn->root(), a.stacking, XCB_ATOM_WINDOW, 4096);
  std::reverse(stack.begin(), stack.end());  // topmost first
  const auto own = static_cast<std::uint32_t>(::getpid());
  for (const std::uint32_t w : stack) {
    const auto pids = cardinals(c, w, a.pid, XCB_ATOM_CARDINAL, 1);
    // 0 stands for a window that names no process.
    const std::uint32_t pid = pids.empty() ? 0 : pids[0];
    // Tested before pixel_frame, which costs several round trips per window.
    if (pid == own && !show_own) continue;
    const auto px = pixel_frame(c, conn->root(), a, w);
    if (!px) continue;
    const capture::Rect frame = to_points(*px);
    // Measured in points with the decorations included, not in pixels of the client area.
    if (frame.width < 40 || frame.height < 40) continue;
    picker::WindowChoice choice;
    choice.title = text_property(c, w, a.name);
    // Covers windows whose _NET_WM_NAME is missing or empty.
    if (choice.title.empty()) choice.title = os::window_title(w);
    choice.app_name = window_list::app_name(pid, os::process_image_name(pid));
    choice.frame = frame;
    choice.window = w;
    choice.process_id = pid;
    auto it = icons.find(pid);
    if (it == icons.end()) it = icons.emplace(pid, read_icon(w, pid)).first;
    choice.icon = it->second;
    out.push_back(std::move(choice));
  }
  return out;
}

// Applies neither the size limit nor the test for this program's own windows that list has. A
// window that no longer exists gives none, as its attributes cannot be read.
std::optional<capture::Rect> frame_if_visible(std::uint32_t window) {
  auto conn = Connection::open();
  if (!conn) return std::nullopt;
  const Atoms a(conn->get());
  const auto px = pixel_frame(conn->get(), conn->root(), a, window);
  if (!px) return std::nullopt;
  return to_points(*px);
}

}  // namespace palvoro::window_choices
