// The capture exclusion mark on X11: a property of the window.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "platform/src/linux/x11_windows.h"
#include "platform/src/screen/capture_exclusion.h"

namespace palvoro::platform::screen {

using x11::Reply;

Status mark_excluded_from_capture(std::uint32_t window, bool excluded) {
  PV_TRY_ASSIGN(x11::Connection x, x11::Connection::open());
  xcb_connection_t* c = x.get();
  if (window == 0) return fail("no window to mark", ErrorKind::InvalidInput);
  const xcb_atom_t mark = x11::atom(x, x11::kCaptureExcludedAtom, false);
  if (mark == XCB_ATOM_NONE) return fail("the X server did not name the capture exclusion mark");
  xcb_void_cookie_t cookie;
  if (excluded) {
    const std::uint32_t one = 1;
    cookie = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, mark, XCB_ATOM_CARDINAL, 32, 1, &one);
  } else {
    cookie = xcb_delete_property_checked(c, window, mark);
  }
  // The check waits for the server, so a capture started after this call
  // already sees the mark.
  Reply<xcb_generic_error_t> err(xcb_request_check(c, cookie));
  if (err) {
    return fail(fmt::format("the X server refused to {} window {:#x} (X error {})",
                            excluded ? "mark" : "unmark", window, err->error_code));
  }
  return ok();
}

Status hide_from_desktop(std::uint32_t window, bool hidden) {
  PV_TRY_ASSIGN(x11::Connection x, x11::Connection::open());
  xcb_connection_t* c = x.get();
  if (window == 0) return fail("no window to hide", ErrorKind::InvalidInput);
  const xcb_atom_t opacity = x11::atom(x, "_NET_WM_WINDOW_OPACITY", false);
  if (opacity == XCB_ATOM_NONE) return fail("the X server did not name the window opacity");
  xcb_void_cookie_t cookie;
  if (hidden) {
    const std::uint32_t none = 0;
    cookie = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, opacity, XCB_ATOM_CARDINAL, 32, 1, &none);
  } else {
    cookie = xcb_delete_property_checked(c, window, opacity);
  }
  Reply<xcb_generic_error_t> err(xcb_request_check(c, cookie));
  if (err) {
    return fail(fmt::format("the X server refused to {} window {:#x} (X error {})", hidden ? "hide" : "show", window,
                            err->error_code));
  }
  return ok();
}

bool is_excluded_from_capture(std::uint32_t window) {
  auto x = x11::Connection::open();
  if (!x || window == 0) return false;
  const xcb_atom_t mark = x11::atom(*x, x11::kCaptureExcludedAtom, true);
  if (mark == XCB_ATOM_NONE) return false;
  xcb_connection_t* c = x->get();
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, mark, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

namespace {

// The atoms (of a window's ATOM list property) that make a window a floating
// panel.
struct FloatingAtoms {
  xcb_atom_t wm_state = XCB_ATOM_NONE;
  xcb_atom_t wm_type = XCB_ATOM_NONE;
  std::vector<xcb_atom_t> floating;  // state and type values
};

FloatingAtoms floating_atoms(const x11::Connection& x) {
  FloatingAtoms a;
  a.wm_state = x11::atom(x, "_NET_WM_STATE", true);
  a.wm_type = x11::atom(x, "_NET_WM_WINDOW_TYPE", true);
  for (std::string_view name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_UTILITY",
                                "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                                "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_DOCK"}) {
    if (xcb_atom_t at = x11::atom(x, name, true); at != XCB_ATOM_NONE) a.floating.push_back(at);
  }
  return a;
}

Reply<xcb_get_property_reply_t> property_reply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  if (cookie.sequence == 0) return nullptr;
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

bool lists_floating(xcb_connection_t* c, xcb_get_property_cookie_t cookie, const FloatingAtoms& atoms) {
  Reply<xcb_get_property_reply_t> r = property_reply(c, cookie);
  if (!r || r->type != XCB_ATOM_ATOM || r->format != 32) return false;
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  const int n = xcb_get_property_value_length(r.get()) / 4;
  for (int i = 0; i < n; ++i) {
    if (std::find(atoms.floating.begin(), atoms.floating.end(), values[i]) != atoms.floating.end()) return true;
  }
  return false;
}

}  // namespace

std::vector<OwnWindow> own_top_level_windows() {
  std::vector<OwnWindow> out;
  auto opened = x11::Connection::open();
  if (!opened) return out;
  const x11::Connection& x = *opened;
  xcb_connection_t* c = x.get();
  const xcb_atom_t pid_atom = x11::atom(x, "_NET_WM_PID", true);
  if (pid_atom == XCB_ATOM_NONE) return out;  // no window names its process
  const xcb_atom_t mark = x11::atom(x, x11::kCaptureExcludedAtom, true);
  const FloatingAtoms atoms = floating_atoms(x);
  const std::vector<x11::TopWindow> tops = x11::top_level_windows(x, mark, false);

  // The candidates: every top-level window and, inside a window manager's
  // frame, its children.
  struct Candidate {
    xcb_window_t id;
    bool override_redirect;
    bool excluded;
  };
  std::vector<Candidate> candidates;
  std::vector<xcb_query_tree_cookie_t> subtrees;
  for (const x11::TopWindow& t : tops) subtrees.push_back(xcb_query_tree(c, t.id));
  for (std::size_t i = 0; i < tops.size(); ++i) {
    candidates.push_back(Candidate{tops[i].id, tops[i].override_redirect, false});
    Reply<xcb_query_tree_reply_t> sub(xcb_query_tree_reply(c, subtrees[i], nullptr));
    if (!sub || tops[i].override_redirect) continue;
    const xcb_window_t* kids = xcb_query_tree_children(sub.get());
    const int n = xcb_query_tree_children_length(sub.get());
    for (int j = 0; j < n; ++j) candidates.push_back(Candidate{kids[j], false, false});
  }

  // A property whose name no client has made yet is not asked for; its
  // cookie stays empty and reads as absent.
  auto ask = [c](xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t length) {
    if (property == XCB_ATOM_NONE) return xcb_get_property_cookie_t{0};
    return xcb_get_property(c, 0, w, property, type, 0, length);
  };
  struct Asked {
    xcb_get_property_cookie_t pid, state, type, mark;
  };
  std::vector<Asked> asked(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const xcb_window_t w = candidates[i].id;
    asked[i].pid = ask(w, pid_atom, XCB_ATOM_CARDINAL, 1);
    asked[i].state = ask(w, atoms.wm_state, XCB_ATOM_ATOM, 32);
    asked[i].type = ask(w, atoms.wm_type, XCB_ATOM_ATOM, 32);
    asked[i].mark = ask(w, mark, XCB_GET_PROPERTY_TYPE_ANY, 1);
  }
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Reply<xcb_get_property_reply_t> pid = property_reply(c, asked[i].pid);
    const bool floating = lists_floating(c, asked[i].state, atoms) || lists_floating(c, asked[i].type, atoms);
    Reply<xcb_get_property_reply_t> marked = property_reply(c, asked[i].mark);
    const bool ours = pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 &&
                      xcb_get_property_value_length(pid.get()) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) == self;
    if (!ours) continue;
    OwnWindow w;
    w.id = candidates[i].id;
    w.floating = floating || candidates[i].override_redirect;
    w.excluded = marked && marked->type != XCB_ATOM_NONE;
    out.push_back(w);
  }
  return out;
}

namespace {

std::mutex g_region_lock;
std::optional<display::PixelRect> g_region;

constexpr std::string_view kHeldAtom = "_PALVORO_HELD_FOR_TAKE";

bool overlaps(const display::PixelRect& a, const display::PixelRect& b) {
  if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) return false;
  return std::int64_t{a.x} < std::int64_t{b.x} + b.width && std::int64_t{b.x} < std::int64_t{a.x} + a.width &&
         std::int64_t{a.y} < std::int64_t{b.y} + b.height && std::int64_t{b.y} < std::int64_t{a.y} + a.height;
}

// The windows of this process at the top of the X tree: a root child that
// names it, or, inside a window manager's frame, the client window that
// does. `top` is the root child (the frame), whose rectangle is what the
// screen shows of it.
struct OwnTop {
  x11::TopWindow top;
  xcb_window_t id = 0;  // the window of ours
  bool marked = false;  // carries the capture exclusion mark (or its client does)
  bool held = false;
  bool managed_panel = false;
  bool viewable = false;
};

bool names_this_process(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, cookie, nullptr));
  return pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4 &&
         *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) == static_cast<std::uint32_t>(::getpid());
}

bool has(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  if (cookie.sequence == 0) return false;
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

// The server held for this connection alone while it lives: other clients'
// requests wait, so what it reads of the window tree is one moment's.
class ServerGrab {
 public:
  explicit ServerGrab(xcb_connection_t* c) : c_(c) { xcb_grab_server(c_); }
  ~ServerGrab() {
    xcb_ungrab_server(c_);
    xcb_flush(c_);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  xcb_connection_t* c_;
};

std::vector<OwnTop> own_tops(const x11::Connection& x, xcb_atom_t mark, xcb_atom_t held) {
  std::vector<OwnTop> out;
  xcb_connection_t* c = x.get();
  const xcb_atom_t pid_atom = x11::atom(x, "_NET_WM_PID", true);
  if (pid_atom == XCB_ATOM_NONE) return out;
  const xcb_atom_t managed = x11::atom(x, x11::kManagedPanelAtom, true);
  // The root's children are read first and the frames' children after: a
  // window the window manager moved meanwhile between its frame and the
  // root (taking it in, or letting it go as a take holds it) would be in
  // neither list, and a take's end would leave it unmapped. The walk holds
  // the server, so the window manager's reparenting waits until it is done.
  const ServerGrab grab(c);
  const std::vector<x11::TopWindow> tops = x11::top_level_windows(x, mark, false);

  // Each top-level window and, inside a frame, the frame's children (with
  // whether they are mapped).
  struct Candidate {
    std::size_t top;
    xcb_window_t id;
    bool framed;
    xcb_get_window_attributes_cookie_t attributes{0};
  };
  std::vector<Candidate> candidates;
  std::vector<xcb_query_tree_cookie_t> subtrees;
  for (const x11::TopWindow& t : tops) {
    subtrees.push_back(t.override_redirect ? xcb_query_tree_cookie_t{0} : xcb_query_tree(c, t.id));
  }
  for (std::size_t i = 0; i < tops.size(); ++i) {
    candidates.push_back({i, tops[i].id, false});
    if (subtrees[i].sequence == 0) continue;
    Reply<xcb_query_tree_reply_t> sub(xcb_query_tree_reply(c, subtrees[i], nullptr));
    if (!sub) continue;
    const xcb_window_t* kids = xcb_query_tree_children(sub.get());
    const int n = xcb_query_tree_children_length(sub.get());
    for (int j = 0; j < n; ++j) candidates.push_back({i, kids[j], true, xcb_get_window_attributes(c, kids[j])});
  }
  auto ask = [c](xcb_window_t w, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return xcb_get_property_cookie_t{0};
    return xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
  };
  struct Asked {
    xcb_get_property_cookie_t pid, held, managed;
  };
  std::vector<Asked> asked;
  for (const Candidate& k : candidates) {
    asked.push_back({xcb_get_property(c, 0, k.id, pid_atom, XCB_ATOM_CARDINAL, 0, 1), ask(k.id, held),
                     ask(k.id, managed)});
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& k = candidates[i];
    Reply<xcb_get_window_attributes_reply_t> attrs(
        k.framed ? xcb_get_window_attributes_reply(c, k.attributes, nullptr) : nullptr);
    const bool ours = names_this_process(c, asked[i].pid);
    const bool is_held = has(c, asked[i].held);
    const bool is_managed = has(c, asked[i].managed);
    if (!ours) continue;
    const x11::TopWindow& t = tops[k.top];
    const bool viewable = t.viewable && (!k.framed || (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE));
    out.push_back({t, k.id, t.excluded, is_held, is_managed, viewable});
  }
  return out;
}

}  // namespace

void set_recorded_region(std::optional<display::PixelRect> region) {
  std::lock_guard guard(g_region_lock);
  g_region = region;
}

std::optional<display::PixelRect> recorded_region() {
  std::lock_guard guard(g_region_lock);
  return g_region;
}

bool over_recorded_region(const display::PixelRect& frame) {
  const std::optional<display::PixelRect> region = recorded_region();
  return region && overlaps(*region, frame);
}

bool map_unless_over_recorded_region(const display::PixelRect& frame, const std::function<void()>& map,
                                     const std::function<void()>& hold) {
  std::lock_guard guard(g_region_lock);
  if (g_region && overlaps(*g_region, frame)) {
    hold();
    return false;
  }
  map();
  return true;
}

Result<std::size_t> hold_own_windows_off(const display::PixelRect& region) {
  PV_TRY_ASSIGN(x11::Connection x, x11::Connection::open());
  xcb_connection_t* c = x.get();
  const xcb_atom_t mark = x11::atom(x, x11::kCaptureExcludedAtom, true);
  if (mark == XCB_ATOM_NONE) return std::size_t{0};  // nothing is marked
  const xcb_atom_t held = x11::atom(x, kHeldAtom, false);
  if (held == XCB_ATOM_NONE) return fail("the X server did not name the mark of windows held for a take");
  std::size_t n = 0;
  for (const OwnTop& w : own_tops(x, mark, XCB_ATOM_NONE)) {
    if (!w.marked || !(w.top.override_redirect || w.managed_panel) || !w.viewable) continue;
    // `width` and `height` hold the border already.
    const display::PixelRect frame{w.top.x, w.top.y, w.top.width, w.top.height};
    if (!overlaps(region, frame)) continue;
    const std::uint32_t one = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, held, XCB_ATOM_CARDINAL, 32, 1, &one);
    // A managed one is withdrawn: its window manager takes its frame down.
    xcb_unmap_window(c, w.id);
    ++n;
  }
  // The server has done it before this returns: a picture the desktop makes
  // from now on is made without them.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return n;
}

namespace {

struct Unmapped {
  display::PixelRect frame;
  std::chrono::steady_clock::time_point at;
};
std::mutex g_unmapped_lock;
std::vector<Unmapped> g_unmapped;

}  // namespace

void note_own_panel_unmapped(const display::PixelRect& frame) {
  if (frame.width == 0 || frame.height == 0) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(g_unmapped_lock);
  std::erase_if(g_unmapped, [&](const Unmapped& u) { return now - u.at > kUnmappedKeptFor; });
  g_unmapped.push_back({frame, now});
}

bool own_panel_was_under(std::int32_t x, std::int32_t y, std::chrono::milliseconds span) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(g_unmapped_lock);
  return std::any_of(g_unmapped.begin(), g_unmapped.end(), [&](const Unmapped& u) {
    const std::int64_t dx = std::int64_t{x} - u.frame.x, dy = std::int64_t{y} - u.frame.y;
    return now - u.at <= span && dx >= 0 && dy >= 0 && dx < std::int64_t{u.frame.width} &&
           dy < std::int64_t{u.frame.height};
  });
}

std::vector<display::PixelRect> recently_unmapped_own_panels() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<display::PixelRect> out;
  std::lock_guard guard(g_unmapped_lock);
  for (const Unmapped& u : g_unmapped)
    if (now - u.at <= kUnmappedStaleFor) out.push_back(u.frame);
  return out;
}

namespace {

// Whether the window manager has let the window go since it was unmapped:
// it is back on the root and no longer in the normal or iconic state.
bool withdrawn(const x11::Connection& x, xcb_window_t w, xcb_atom_t wm_state) {
  xcb_connection_t* c = x.get();
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
  if (!tree) return true;  // gone: nothing to wait for
  if (tree->parent != x.root()) return false;
  if (wm_state == XCB_ATOM_NONE) return true;
  Reply<xcb_get_property_reply_t> st(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, wm_state, wm_state, 0, 1), nullptr));
  return !st || st->format != 32 || xcb_get_property_value_length(st.get()) < 4 ||
         *static_cast<const std::uint32_t*>(xcb_get_property_value(st.get())) == 0;
}

// A map sent while the window manager still withdraws the window (a take
// that ends a moment after it held the window) is lost with it: the map
// waits for the withdrawal, hearing the window's changes, a second at most.
void wait_until_withdrawn(const x11::Connection& x, xcb_window_t w) {
  xcb_connection_t* c = x.get();
  const xcb_atom_t wm_state = x11::atom(x, "WM_STATE", true);
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &events);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!withdrawn(x, w, wm_state)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    while (Reply<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
    }
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
  }
}

}  // namespace

void release_held_windows() {
  auto opened = x11::Connection::open();
  if (!opened) return;
  const x11::Connection& x = *opened;
  xcb_connection_t* c = x.get();
  const xcb_atom_t held = x11::atom(x, kHeldAtom, true);
  if (held == XCB_ATOM_NONE) return;
  const xcb_atom_t mark = x11::atom(x, x11::kCaptureExcludedAtom, true);
  const xcb_atom_t state = x11::atom(x, "_NET_WM_STATE", false);
  const xcb_atom_t state_above = x11::atom(x, "_NET_WM_STATE_ABOVE", false);
  for (const OwnTop& w : own_tops(x, mark, held)) {
    if (!w.held) continue;
    xcb_delete_property(c, w.id, held);
    if (w.managed_panel) {
      // Mapped again, it is managed anew: kept above ordinary windows as
      // before (a window manager takes the state off a withdrawn window),
      // at the place its size hints name, and raised by the window manager.
      wait_until_withdrawn(x, w.id);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, state, XCB_ATOM_ATOM, 32, 1, &state_above);
      xcb_map_window(c, w.id);
      continue;
    }
    xcb_map_window(c, w.id);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w.id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool window_mapped(std::uint32_t window) {
  auto x = x11::Connection::open();
  if (!x || window == 0) return false;
  xcb_connection_t* c = x->get();
  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  return a && a->map_state != XCB_MAP_STATE_UNMAPPED;
}

bool own_panel_under(std::int32_t x, std::int32_t y) {
  auto opened = x11::Connection::open();
  if (!opened) return false;
  const x11::Connection& conn = *opened;
  xcb_connection_t* c = conn.get();
  // The server picks the child as it picks the window a press goes to:
  // mapped, holding the point, and taking input there (its input shape).
  Reply<xcb_translate_coordinates_reply_t> under(xcb_translate_coordinates_reply(
      c,
      xcb_translate_coordinates(c, conn.root(), conn.root(), static_cast<std::int16_t>(std::clamp(x, -32768, 32767)),
                                static_cast<std::int16_t>(std::clamp(y, -32768, 32767))),
      nullptr));
  if (!under || under->child == XCB_WINDOW_NONE) return false;
  const xcb_window_t w = under->child;
  Reply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  if (!attrs) return false;
  const xcb_atom_t pid_atom = x11::atom(conn, "_NET_WM_PID", true);
  if (pid_atom == XCB_ATOM_NONE) return false;
  auto ours = [&](xcb_window_t window) {
    return names_this_process(c, xcb_get_property(c, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1));
  };
  if (attrs->override_redirect) return ours(w);
  // A panel the window manager manages: alone on the root, or the client in
  // the frame that holds the point.
  const xcb_atom_t managed = x11::atom(conn, x11::kManagedPanelAtom, true);
  if (managed == XCB_ATOM_NONE) return false;
  auto managed_panel = [&](xcb_window_t window) {
    return has(c, xcb_get_property(c, 0, window, managed, XCB_GET_PROPERTY_TYPE_ANY, 0, 1)) && ours(window);
  };
  if (managed_panel(w)) return true;
  Reply<xcb_translate_coordinates_reply_t> inner(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, conn.root(), w, static_cast<std::int16_t>(std::clamp(x, -32768, 32767)),
                                   static_cast<std::int16_t>(std::clamp(y, -32768, 32767))),
      nullptr));
  return inner && inner->child != XCB_WINDOW_NONE && managed_panel(inner->child);
}

}  // namespace palvoro::platform::screen
