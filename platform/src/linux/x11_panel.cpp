// Panel windows on X11: override-redirect 32-bit ARGB windows (or, made
// managed, undecorated windows of the window manager's) on a
// connection of their own, pixels put through MIT-SHM, keys through the
// desktop's X input method when one is named and xkbcommon with compose,
// theme cursors, click-through by an empty input shape. Everything runs on
// the thread that drives the panels.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xfixes.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>

#include "base/src/log.h"
#include "platform/src/accessibility/keys.h"
#include "platform/src/linux/x11_connection.h"
#include "platform/src/linux/x11_input_method.h"
#include "platform/src/linux/x11_keys.h"
#include "platform/src/linux/x11_windows.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/src/panels/xsettings.h"
#include "platform/src/screen/capture_exclusion.h"

namespace palvoro::platform::panels {
namespace {

using Clock = std::chrono::steady_clock;
using x11::Reply;

class X11Window;

// How long a display cover waits for the windows beneath a panel of ours
// just unmapped to draw that place again: a program that draws nothing
// there (or draws slower) does not hold the cover back longer.
constexpr std::chrono::milliseconds kRedrawBeneathWait{1000};
// Once every part was drawn, how long the windows there must draw nothing
// more: a program often paints its background first and its contents a
// frame later.
constexpr std::chrono::milliseconds kRedrawBeneathQuiet{150};

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The one panel connection of the process.
struct Conn {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  int screen_number = 0;
  xcb_visualid_t visual = 0;
  xcb_colormap_t colormap = 0;
  bool shm = false;
  bool shape = false;
  bool xfixes = false;
  std::uint8_t randr_event = 0;
  std::uint8_t xfixes_event = 0;
  bool damage = false;
  std::uint8_t damage_event = 0;
  std::uint32_t max_request_bytes = 0;
  xcb_atom_t wm_name = 0, net_wm_name = 0, utf8 = 0, wm_class = 0, net_wm_pid = 0, excluded = 0, workarea = 0,
             current_desktop = 0, cm_selection = 0, wm_type = 0, wm_type_utility = 0, held_for_take = 0;
  // For the managed windows.
  xcb_atom_t wm_protocols = 0, wm_delete_window = 0, motif_hints = 0, net_wm_state = 0, net_wm_state_above = 0,
             wm_type_normal = 0, net_active_window = 0, managed_panel = 0, time_stamp = 0;
  bool compositing = false;
  // The desktop settings manager's window and what it says of animations.
  xcb_atom_t xsettings_selection = 0, xsettings_prop = 0;
  xcb_window_t xsettings_owner = 0;
  std::optional<bool> animations;
  xcb_cursor_context_t* cursors = nullptr;
  std::map<Cursor, xcb_cursor_t> loaded_cursors;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  xkb_compose_state* compose = nullptr;
  std::int32_t keyboard = -1;
  // The desktop's input method, when XMODIFIERS names one.
  std::unique_ptr<x11::InputMethod> im;
  std::unordered_map<xcb_window_t, X11Window*> windows;
  std::deque<xcb_window_t> posted;
  bool broken = false;
  std::string display_name;
  // Double clicks: the last press.
  xcb_window_t last_press_window = 0;
  xcb_timestamp_t last_press_time = 0;
  std::int32_t last_press_x = 0, last_press_y = 0;
  bool last_was_double = false;
};

std::atomic<int> g_fd{-1};
// A connection that broke stays allocated: windows made on it still point at
// it and do nothing.
Conn* g_conn = nullptr;
struct Handlers {
  std::function<void()> restack, displays;
};
Handlers g_handlers;

void close_broken(Conn& k);

void load_keymap(Conn& k) {
  if (!k.xkb || k.keyboard < 0) return;
  xkb_keymap* map = xkb_x11_keymap_new_from_device(k.xkb, k.c, k.keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!map) return;
  xkb_state* st = xkb_x11_state_new_from_device(map, k.c, k.keyboard);
  if (!st) {
    xkb_keymap_unref(map);
    return;
  }
  if (k.state) xkb_state_unref(k.state);
  if (k.keymap) xkb_keymap_unref(k.keymap);
  k.keymap = map;
  k.state = st;
}

void setup_keys(Conn& k) {
  std::uint16_t major = 0, minor = 0;
  std::uint8_t base_event = 0, base_error = 0;
  if (!xkb_x11_setup_xkb_extension(k.c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &base_event, &base_error)) {
    return;
  }
  k.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!k.xkb) return;
  k.keyboard = xkb_x11_get_core_keyboard_device_id(k.c);
  load_keymap(k);
  // Compose sequences of the user's locale (dead keys, Multi_key).
  const char* locale = std::getenv("LC_ALL");
  if (!locale || !*locale) locale = std::getenv("LC_CTYPE");
  if (!locale || !*locale) locale = std::getenv("LANG");
  if (!locale || !*locale) locale = "C";
  if (xkb_compose_table* table = xkb_compose_table_new_from_locale(k.xkb, locale, XKB_COMPOSE_COMPILE_NO_FLAGS)) {
    k.compose = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_table_unref(table);
  }
}

WindowEvents::Key key_of(Conn& k, const xcb_key_press_event_t* e);
X11Window* find(xcb_window_t id);
void deliver_key(xcb_window_t window, const WindowEvents::Key& key);

void open_input_method(Conn& k) {
  Conn* conn = &k;
  x11::InputMethod::Handlers h;
  h.key = [conn](const xcb_key_press_event_t& e) { deliver_key(e.event, key_of(*conn, &e)); };
  h.text = [](xcb_window_t window, const std::string& text) {
    WindowEvents::Key key;
    key.text = text;
    deliver_key(window, key);
  };
  k.im = x11::InputMethod::open(k.c, k.screen_number, std::move(h));
}

bool cm_owned(Conn& k) {
  Reply<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(k.c, xcb_get_selection_owner(k.c, k.cm_selection), nullptr));
  return r && r->owner != XCB_WINDOW_NONE;
}

// Reads Gtk/EnableAnimations from the settings manager, and watches its
// window so that a change is read again.
void read_xsettings(Conn& k) {
  k.animations.reset();
  Reply<xcb_get_selection_owner_reply_t> o(
      xcb_get_selection_owner_reply(k.c, xcb_get_selection_owner(k.c, k.xsettings_selection), nullptr));
  k.xsettings_owner = o ? o->owner : xcb_window_t(XCB_WINDOW_NONE);
  if (k.xsettings_owner == xcb_window_t(XCB_WINDOW_NONE)) return;
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(k.c, k.xsettings_owner, XCB_CW_EVENT_MASK, &events);
  // The record is small; a quarter of a megabyte bounds a hostile one.
  Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      k.c, xcb_get_property(k.c, 0, k.xsettings_owner, k.xsettings_prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
      nullptr));
  if (!p || p->format != 8) return;
  const int len = xcb_get_property_value_length(p.get());
  if (len <= 0) return;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(p.get()));
  if (const auto v = xsettings_integer({data, std::size_t(len)}, "Gtk/EnableAnimations")) k.animations = *v != 0;
}

Result<Conn*> connection() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return fail(Error("DISPLAY is not set").context("no X display is available"));
  if (g_conn && !g_conn->broken && g_conn->display_name != name) {
    // Another display (tests start servers of their own): panels made from
    // now on use a new connection.
    g_conn->broken = true;
    g_conn->posted.clear();
    g_conn->im.reset();
  }
  if (g_conn && !g_conn->broken) {
    // Nothing may have talked to the server for a while (a server of the
    // same name may even have replaced it): one round trip tells whether
    // it is still there.
    std::free(xcb_get_input_focus_reply(g_conn->c, xcb_get_input_focus(g_conn->c), nullptr));
  }
  if (g_conn && !g_conn->broken && xcb_connection_has_error(g_conn->c)) close_broken(*g_conn);
  if (g_conn && !g_conn->broken) return g_conn;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(name, &screen_number);
  if (int err = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return fail(fmt::format("cannot connect to {} (XCB error {})", name, err));
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    return fail(fmt::format("{} has no screen {}", name, screen_number));
  }
  auto k = std::make_unique<Conn>();
  k->c = c;
  k->screen = it.data;
  k->screen_number = screen_number;
  k->display_name = name;
  // A 32-bit TrueColor visual: the window's alpha is its own.
  for (auto d = xcb_screen_allowed_depths_iterator(k->screen); d.rem > 0 && !k->visual; xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        k->visual = v.data->visual_id;
        break;
      }
    }
  }
  if (!k->visual) {
    xcb_disconnect(c);
    return fail("the X display has no 32-bit visual for windows with alpha");
  }
  k->colormap = xcb_generate_id(c);
  xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, k->colormap, k->screen->root, k->visual);

  auto has = [&](xcb_extension_t* ext) {
    const xcb_query_extension_reply_t* r = xcb_get_extension_data(c, ext);
    return r && r->present;
  };
  if (has(&xcb_shm_id)) {
    Reply<xcb_shm_query_version_reply_t> v(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    k->shm = v != nullptr;
  }
  k->shape = has(&xcb_shape_id);
  if (has(&xcb_xfixes_id)) {
    Reply<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    k->xfixes = v != nullptr;
    k->xfixes_event = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
  }
  if (has(&xcb_damage_id)) {
    Reply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    k->damage = v != nullptr;
    k->damage_event = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
  }
  if (has(&xcb_randr_id)) {
    k->randr_event = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    xcb_randr_select_input(c, k->screen->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
  }
  k->max_request_bytes = xcb_get_maximum_request_length(c) * 4;
  k->wm_name = XCB_ATOM_WM_NAME;
  k->wm_class = XCB_ATOM_WM_CLASS;
  k->net_wm_name = intern(c, "_NET_WM_NAME");
  k->utf8 = intern(c, "UTF8_STRING");
  k->net_wm_pid = intern(c, "_NET_WM_PID");
  k->excluded = intern(c, x11::kCaptureExcludedAtom);
  k->held_for_take = intern(c, "_PALVORO_HELD_FOR_TAKE");
  k->workarea = intern(c, "_NET_WORKAREA");
  k->current_desktop = intern(c, "_NET_CURRENT_DESKTOP");
  k->cm_selection = intern(c, fmt::format("_NET_WM_CM_S{}", screen_number));
  k->wm_type = intern(c, "_NET_WM_WINDOW_TYPE");
  k->wm_type_utility = intern(c, "_NET_WM_WINDOW_TYPE_UTILITY");
  k->wm_protocols = intern(c, "WM_PROTOCOLS");
  k->wm_delete_window = intern(c, "WM_DELETE_WINDOW");
  k->motif_hints = intern(c, "_MOTIF_WM_HINTS");
  k->net_wm_state = intern(c, "_NET_WM_STATE");
  k->net_wm_state_above = intern(c, "_NET_WM_STATE_ABOVE");
  k->wm_type_normal = intern(c, "_NET_WM_WINDOW_TYPE_NORMAL");
  k->net_active_window = intern(c, "_NET_ACTIVE_WINDOW");
  k->managed_panel = intern(c, x11::kManagedPanelAtom);
  k->time_stamp = intern(c, "_PALVORO_TIME_STAMP");
  k->xsettings_selection = intern(c, fmt::format("_XSETTINGS_S{}", screen_number));
  k->xsettings_prop = intern(c, "_XSETTINGS_SETTINGS");
  // Other windows' restacking and mapping, and the work area.
  const std::uint32_t root_events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, k->screen->root, XCB_CW_EVENT_MASK, &root_events);
  if (k->xfixes) {
    xcb_xfixes_select_selection_input(c, k->screen->root, k->cm_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_xfixes_select_selection_input(c, k->screen->root, k->xsettings_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  }
  k->compositing = cm_owned(*k);
  read_xsettings(*k);
  if (xcb_cursor_context_new(c, k->screen, &k->cursors) < 0) k->cursors = nullptr;
  setup_keys(*k);
  open_input_method(*k);
  xcb_flush(c);
  g_conn = k.release();
  g_fd.store(xcb_get_file_descriptor(c));
  return g_conn;
}

// --- one window -----------------------------------------------------------------

// Makes a panel's X window, hidden, 1 × 1 at 0, 0.
Result<xcb_window_t> make_window(Conn* k, const WindowOptions& options) {
  xcb_connection_t* c = k->c;
  const xcb_window_t id = xcb_generate_id(c);
  const std::uint32_t mask =
      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  // A managed window hears its own mapping: the window manager maps it
  // when it is ready, and only then can it take the keyboard. It hears its
  // own property changes too, which carry the server's time.
  const std::uint32_t values[] = {0, 0, options.managed ? 0u : 1u,
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                      XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                      XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                      XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
                                      (options.managed ? std::uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                                       XCB_EVENT_MASK_PROPERTY_CHANGE}
                                                       : 0u),
                                  k->colormap};
  Reply<xcb_generic_error_t> err(xcb_request_check(
      c, xcb_create_window_checked(c, 32, id, k->screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, k->visual,
                                   mask, values)));
  if (err) return fail(fmt::format("the X server refused a panel window (X error {})", err->error_code));
  auto prop = [&](xcb_atom_t name, xcb_atom_t type, std::uint8_t format, std::uint32_t len, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, name, type, format, len, data);
  };
  prop(k->wm_name, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(options.name.size()), options.name.data());
  prop(k->net_wm_name, k->utf8, 8, static_cast<std::uint32_t>(options.name.size()), options.name.data());
  static constexpr char kClass[] = "palvoro\0palvoro";
  prop(k->wm_class, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  prop(k->net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  if (options.excluded_from_capture) {
    const std::uint32_t one = 1;
    prop(k->excluded, XCB_ATOM_CARDINAL, 32, 1, &one);
  }
  if (!options.managed) {
    prop(k->wm_type, XCB_ATOM_ATOM, 32, 1, &k->wm_type_utility);
    xcb_flush(c);
    return id;
  }
  // An ordinary program window as the window manager sees it (listed for
  // Alt+Tab and in task lists), without a frame's decorations, that may be
  // moved and closed but neither resized, maximised nor minimised.
  prop(k->wm_type, XCB_ATOM_ATOM, 32, 1, &k->wm_type_normal);
  prop(k->wm_protocols, XCB_ATOM_ATOM, 32, 1, &k->wm_delete_window);
  const std::uint32_t wm_hints[9] = {1u | 2u, 1, 1, 0, 0, 0, 0, 0, 0};  // input, normal state
  prop(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wm_hints);
  const std::uint32_t motif[5] = {1u | 2u, 4u | 32u, 0, 0, 0};  // functions move and close; no decorations
  prop(k->motif_hints, k->motif_hints, 32, 5, motif);
  const std::uint32_t one = 1;
  prop(k->managed_panel, XCB_ATOM_CARDINAL, 32, 1, &one);
  xcb_flush(c);
  return id;
}

// The place and size a managed window asks of the window manager: its own
// top-left corner where it is put (static gravity, whatever frame the
// window manager adds), and no other size.
void write_size_hints(Conn* k, xcb_window_t id, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  constexpr std::uint32_t kUSPosition = 1, kUSSize = 2, kPPosition = 4, kPSize = 8, kPMinSize = 16,
                          kPMaxSize = 32, kPWinGravity = 512, kStaticGravity = 10;
  const std::uint32_t hints[18] = {kUSPosition | kUSSize | kPPosition | kPSize | kPMinSize | kPMaxSize | kPWinGravity,
                                   static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), w, h, w, h, w, h,
                                   0, 0, 0, 0, 0, 0, 0, 0, kStaticGravity};
  xcb_change_property(k->c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}


class X11Window final : public Window {
 public:
  X11Window(Conn* k, xcb_window_t id, WindowEvents* events, const WindowOptions& o)
      : k_(k), id_(id), events_(events), options_(o) {
    gc_ = xcb_generate_id(k->c);
    xcb_create_gc(k->c, gc_, id_, 0, nullptr);
    k_->windows[id_] = this;
  }

  ~X11Window() override {
    free_shm();
    // Destroying the window unmaps it.
    if (visible_ && !awaited_) screen::note_own_panel_unmapped({x_, y_, w_, h_});
    stop_awaiting();
    if (g_conn == k_) {
      k_->windows.erase(id_);
      if (k_->im) k_->im->forget(id_);
      if (!k_->broken) {
        xcb_free_gc(k_->c, gc_);
        xcb_destroy_window(k_->c, id_);
        xcb_flush(k_->c);
      }
    }
  }

  std::uint32_t id() const override { return id_; }
  bool alive() const { return !k_->broken && !gone_; }

  void set_geometry(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) override {
    x_ = x;
    y_ = y;
    w_ = std::max<std::uint32_t>(w, 1);
    h_ = std::max<std::uint32_t>(h, 1);
    if (!alive()) return;
    if (options_.managed) write_size_hints(k_, id_, x_, y_, w_, h_);
    const std::uint32_t v[] = {static_cast<std::uint32_t>(x_), static_cast<std::uint32_t>(y_), w_, h_};
    xcb_configure_window(k_->c, id_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         v);
    if (visible_) (void)held_off();
    xcb_flush(k_->c);
  }

  void move(std::int32_t x, std::int32_t y) override {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    if (!alive()) return;
    if (options_.managed) write_size_hints(k_, id_, x_, y_, w_, h_);
    const std::uint32_t v[] = {static_cast<std::uint32_t>(x_), static_cast<std::uint32_t>(y_)};
    xcb_configure_window(k_->c, id_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v);
    if (visible_) (void)held_off();
    xcb_flush(k_->c);
  }

  void present(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h) override {
    if (!alive() || w == 0 || h == 0) return;
    if (w != w_ || h != h_) set_geometry(x_, y_, w, h);
    if (k_->compositing) {
      // The server keeps what was put; nothing to redo from the source.
      last_.clear();
      put(rgba);
    } else {
      // Kept for the shape, the still and a compositor that comes later.
      last_.assign(rgba, rgba + std::size_t(w) * h * 4);
      put(last_.data());
    }
  }

  void show() override {
    if (!alive() || awaited_) return;
    visible_ = true;
    // Over the place of a panel of ours unmapped a moment ago, the screen
    // shows what the server painted there until the windows beneath have
    // drawn it again: a still taken now would keep that hole for as long
    // as the cover is up.
    if (!k_->compositing && options_.covers_display && await_redraw_beneath()) return;
    map_now();
  }

  void map_now() {
    auto map = [this] {
      if (!k_->compositing && options_.covers_display) {
        take_still();
        // What was drawn before is shown over the new still.
        if (last_.size() == std::size_t(w_) * h_ * 4) put(last_.data());
      }
      if (options_.managed && !mapped_) ask_managed_place();
      xcb_map_window(k_->c, id_);
      raise();
    };
    if (!options_.excluded_from_capture || !k_->held_for_take) return map();
    // Over what a take on a desktop that makes its own pictures records, it
    // stays unmapped, held until the take ends. Looked at and mapped in one
    // step against a take that begins meanwhile: looking for our panels
    // before the server had this one mapped, it would leave it on the
    // pictures until its next look, a second later.
    // Held in the same step, too: a take that ends between the look and the
    // mark would map again only what it finds held, and this one would stay
    // unmapped after it.
    (void)screen::map_unless_over_recorded_region({x_, y_, w_, h_}, map, [this] { mark_held(); });
  }

  void hide() override {
    focus_when_mapped_ = false;
    focus_stamped_ = false;
    if (!alive()) return;
    if (k_->held_for_take) xcb_delete_property(k_->c, id_, k_->held_for_take);
    // Noted first, so that no grab finds it neither mapped nor noted.
    if (visible_ && !awaited_) screen::note_own_panel_unmapped({x_, y_, w_, h_});
    stop_awaiting();
    xcb_unmap_window(k_->c, id_);
    xcb_flush(k_->c);
    visible_ = false;
  }

  bool visible() const override { return visible_ && alive(); }

  void raise() override {
    // A managed window stays above ordinary windows by the window manager's
    // own rule; a request of ours would only have it restack its frame
    // again, which reads here as another window's restacking.
    if (!alive() || options_.managed) return;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(k_->c, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(k_->c);
  }

  void activate() override {
    if (!alive() || !options_.focusable) return;
    // Not mapped yet: the focus is given once it is.
    if (awaited_) {
      awaited_->activate = true;
      return;
    }
    if (options_.managed) {
      // Not yet mapped by the window manager, the window cannot take the
      // keyboard: it does once it is.
      if (!mapped_) {
        focus_when_mapped_ = true;
        return;
      }
      ask_for_focus();
      return;
    }
    xcb_set_input_focus(k_->c, XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
    xcb_flush(k_->c);
  }

  void set_click_through(bool on) override {
    click_through_ = on;
    if (!alive() || !k_->xfixes) return;
    if (on) {
      const xcb_xfixes_region_t region = xcb_generate_id(k_->c);
      xcb_xfixes_create_region(k_->c, region, 0, nullptr);
      xcb_xfixes_set_window_shape_region(k_->c, id_, XCB_SHAPE_SK_INPUT, 0, 0, region);
      xcb_xfixes_destroy_region(k_->c, region);
    } else {
      // No input shape: input follows the window's own shape again.
      xcb_shape_mask(k_->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id_, 0, 0, XCB_PIXMAP_NONE);
    }
    xcb_flush(k_->c);
  }

  void set_cursor(Cursor cursor) override {
    if (!alive() || !k_->cursors) return;
    auto it = k_->loaded_cursors.find(cursor);
    if (it == k_->loaded_cursors.end()) {
      static constexpr const char* kNames[] = {"left_ptr",          "crosshair",          "hand2",
                                               "xterm",             "sb_h_double_arrow",  "sb_v_double_arrow",
                                               "bottom_right_corner", "bottom_left_corner", "fleur"};
      const auto i = static_cast<std::size_t>(cursor);
      const xcb_cursor_t loaded = xcb_cursor_load_cursor(k_->cursors, i < std::size(kNames) ? kNames[i] : "left_ptr");
      it = k_->loaded_cursors.emplace(cursor, loaded).first;
    }
    xcb_change_window_attributes(k_->c, id_, XCB_CW_CURSOR, &it->second);
    xcb_flush(k_->c);
  }

  void hold_pointer() override {
    if (!alive()) return;
    const std::uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW;
    xcb_grab_pointer(k_->c, 0, id_, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_NONE,
                     XCB_CURRENT_TIME);
    xcb_flush(k_->c);
    holding_ = true;
  }

  void release_pointer() override {
    holding_ = false;
    if (!alive()) return;
    xcb_ungrab_pointer(k_->c, XCB_CURRENT_TIME);
    xcb_flush(k_->c);
  }

  bool start_timer(std::uint32_t id, std::uint32_t period_ms) override {
    if (!alive()) return false;
    timers_[id] = Timer{std::chrono::milliseconds(std::max<std::uint32_t>(period_ms, 1)),
                        Clock::now() + std::chrono::milliseconds(period_ms)};
    return true;
  }

  void stop_timer(std::uint32_t id) override { timers_.erase(id); }

  bool post_repaint() override {
    if (!alive()) return false;
    k_->posted.push_back(id_);
    return true;
  }

  // Whether the window, left out of captures, lies over the place a take
  // records from the desktop's own pictures: it is then unmapped and held
  // for the take, which maps it again when it ends.
  bool held_off() {
    if (!options_.excluded_from_capture || !k_->held_for_take) return false;
    if (!screen::over_recorded_region({x_, y_, w_, h_})) return false;
    mark_held();
    return true;
  }
  // Unmaps the window and marks it held for the take, the server having
  // taken both when this returns: the take's end, looking for held windows
  // on a connection of its own, finds it.
  void mark_held() {
    const std::uint32_t one = 1;
    xcb_change_property(k_->c, XCB_PROP_MODE_REPLACE, id_, k_->held_for_take, XCB_ATOM_CARDINAL, 32, 1, &one);
    xcb_unmap_window(k_->c, id_);
    std::free(xcb_get_input_focus_reply(k_->c, xcb_get_input_focus(k_->c), nullptr));
  }

  // --- for the dispatcher ---
  WindowEvents* events() const { return events_; }
  // A managed window's own mapping, as the window manager does it.
  void mapped_changed(bool mapped) {
    mapped_ = mapped;
    if (!mapped || !focus_when_mapped_) return;
    focus_when_mapped_ = false;
    ask_for_focus();
  }
  bool holding() const { return holding_; }
  struct Timer {
    std::chrono::milliseconds period;
    Clock::time_point next;
  };
  std::map<std::uint32_t, Timer>& timers() { return timers_; }
  void exposed() {
    if (have_image_) send();
  }
  // Another client destroyed the window (a stray tool): a new window takes
  // its place with everything this object knows of it, and its owner draws
  // it again.
  void replace_destroyed() {
    k_->windows.erase(id_);
    if (k_->im) k_->im->forget(id_);
    xcb_free_gc(k_->c, gc_);
    remake();
  }

  // The window's connection was ended under it: the same on `fresh`. The
  // old connection's shared memory is only let go here.
  void rehome(Conn* fresh) {
    if (shm_seg_) shmdt(shm_addr_);
    shm_seg_ = 0;
    shm_addr_ = nullptr;
    shm_size_ = 0;
    have_image_ = false;
    k_ = fresh;
    remake();
  }

  // A new X window for this one, with its place, size, input shape and
  // visibility.
  void remake() {
    const xcb_window_t old = id_;
    mapped_ = false;
    if (visible_) screen::note_own_panel_unmapped({x_, y_, w_, h_});
    auto made = make_window(k_, options_);
    if (!made) {
      log::line("panels", fmt::format("a panel window that went couldn't be made again: {}",
                                      made.error().to_string()));
      gone_ = true;
      return;
    }
    id_ = *made;
    k_->windows[id_] = this;
    gc_ = xcb_generate_id(k_->c);
    xcb_create_gc(k_->c, gc_, id_, 0, nullptr);
    const std::uint32_t v[] = {static_cast<std::uint32_t>(x_), static_cast<std::uint32_t>(y_), w_, h_};
    xcb_configure_window(k_->c, id_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         v);
    if (click_through_) set_click_through(true);
    if (visible_) show();
    if (holding_) hold_pointer();
    xcb_flush(k_->c);
    log::line("panels", fmt::format("panel window {} is gone; {} takes its place", old, id_));
    events_->window_replaced(old, id_);
  }

  // The window manager's part of showing a managed window: its place and
  // size, and its place above ordinary windows (taken off the window when
  // it was withdrawn).
  void ask_managed_place() {
    write_size_hints(k_, id_, x_, y_, w_, h_);
    xcb_change_property(k_->c, XCB_PROP_MODE_REPLACE, id_, k_->net_wm_state, XCB_ATOM_ATOM, 32, 1,
                        &k_->net_wm_state_above);
  }

  // The request to be made the active window goes with the server's time
  // of the moment it is asked, which the window manager weighs against the
  // person's last input: the time comes back with the change of a property
  // of the window's own, and the request is sent then (`stamped`), without
  // a wait here.
  void ask_for_focus() {
    const std::uint8_t none = 0;
    xcb_change_property(k_->c, XCB_PROP_MODE_APPEND, id_, k_->time_stamp, XCB_ATOM_STRING, 8, 0, &none);
    xcb_flush(k_->c);
    focus_stamped_ = true;
  }

  // The server's time of a property change of the window's own.
  void stamped(xcb_atom_t atom, xcb_timestamp_t time) {
    if (atom != k_->time_stamp || !std::exchange(focus_stamped_, false)) return;
    if (!alive() || !visible_ || !mapped_) return;
    send_focus_request(time);
  }

  // Asks the window manager to make the managed window the active one (it
  // raises it and gives it the keyboard), and gives it the keyboard here as
  // well: a window manager that weighs the request against the person's
  // last input elsewhere may leave it only marked.
  void send_focus_request(xcb_timestamp_t time) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = id_;
    m.type = k_->net_active_window;
    m.data.data32[0] = 1;  // from the application itself
    m.data.data32[1] = time;
    xcb_send_event(k_->c, 0, k_->screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_set_input_focus(k_->c, XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
    xcb_flush(k_->c);
  }

  void compositor_changed() {
    if (!alive()) return;
    if (k_->compositing && k_->shape && !options_.shaped) {
      xcb_shape_mask(k_->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id_, 0, 0, XCB_PIXMAP_NONE);
    }
    // Its owner draws it again for the new way of showing it (the pixels
    // kept for the shape are put again meanwhile).
    if (!last_.empty()) {
      std::vector<std::uint8_t> source = last_;
      put(source.data());
    }
    events_->compositing_changed();
  }

 private:
  // Converts to the window's B, G, R, A (premultiplied, as a compositing
  // manager expects). Without one, X shows the pixels as they are: a
  // display-covering window shows them over its still, any other takes the
  // shape of its solid pixels and shows their straight colour.
  void put(const std::uint8_t* source) {
    const std::size_t n = std::size_t(w_) * h_;
    std::uint8_t* dst = buffer(n * 4);
    if (!dst) return;
    const std::uint8_t* s = source;
    const bool blend_still = !k_->compositing && options_.covers_display && still_.size() == n * 4;
    const bool straight = !k_->compositing && !blend_still;
    if (k_->compositing) {
      // Red and blue swap places, word by word: a loop the compiler
      // vectorises, for the full-display panels repainted while they show.
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, s + i * 4, 4);
        v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
        std::memcpy(dst + i * 4, &v, 4);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i, s += 4, dst += 4) {
        const unsigned a = s[3];
        if (blend_still) {
          const std::uint8_t* b = &still_[i * 4];  // B, G, R
          const unsigned inv = 255 - a;
          dst[0] = static_cast<std::uint8_t>(s[2] + (b[0] * inv + 127) / 255);
          dst[1] = static_cast<std::uint8_t>(s[1] + (b[1] * inv + 127) / 255);
          dst[2] = static_cast<std::uint8_t>(s[0] + (b[2] * inv + 127) / 255);
          dst[3] = 255;
        } else if (straight && a != 0 && a != 255) {
          dst[0] = static_cast<std::uint8_t>(std::min(255u, (s[2] * 255u + a / 2) / a));
          dst[1] = static_cast<std::uint8_t>(std::min(255u, (s[1] * 255u + a / 2) / a));
          dst[2] = static_cast<std::uint8_t>(std::min(255u, (s[0] * 255u + a / 2) / a));
          dst[3] = 255;
        } else {
          dst[0] = s[2];
          dst[1] = s[1];
          dst[2] = s[0];
          dst[3] = static_cast<std::uint8_t>(a);
        }
      }
    }
    if (k_->shape && (options_.shaped || (!k_->compositing && !options_.covers_display))) {
      cut_shape(source, k_->compositing ? 1 : 128);
    }
    have_image_ = true;
    img_w_ = w_;
    img_h_ = h_;
    send();
  }

  // Puts the converted pixels (kept in the segment) into the window.
  void send() {
    if (shm_seg_) {
      xcb_shm_put_image(k_->c, id_, gc_, static_cast<std::uint16_t>(img_w_), static_cast<std::uint16_t>(img_h_), 0, 0,
                        static_cast<std::uint16_t>(img_w_), static_cast<std::uint16_t>(img_h_), 0, 0, 32,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shm_seg_, 0);
    } else {
      // Rows in requests the server accepts.
      const std::uint32_t row = img_w_ * 4;
      const std::uint32_t per = std::max<std::uint32_t>(1, (k_->max_request_bytes - 64) / std::max<std::uint32_t>(row, 1));
      for (std::uint32_t y = 0; y < img_h_; y += per) {
        const std::uint32_t rows = std::min(per, img_h_ - y);
        xcb_put_image(k_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, gc_, static_cast<std::uint16_t>(img_w_),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 32, rows * row,
                      fallback_.data() + std::size_t(y) * row);
      }
    }
    xcb_flush(k_->c);
  }

  // The shape of the pixels at least `threshold` opaque, as the runs of each
  // row; rows with the same runs as the row above make one band with it.
  void cut_shape(const std::uint8_t* source, unsigned threshold) {
    std::vector<xcb_rectangle_t> rects;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs, above;
    std::size_t band_start = 0;  // the first rectangle of the band above
    for (std::uint32_t y = 0; y < h_; ++y) {
      const std::uint8_t* row = source + std::size_t(y) * w_ * 4;
      runs.clear();
      std::uint32_t x = 0;
      while (x < w_) {
        while (x < w_ && row[x * 4 + 3] < threshold) ++x;
        const std::uint32_t start = x;
        while (x < w_ && row[x * 4 + 3] >= threshold) ++x;
        if (x > start) runs.emplace_back(start, x);
      }
      if (y > 0 && runs == above) {
        for (std::size_t i = band_start; i < rects.size(); ++i) ++rects[i].height;
        continue;
      }
      band_start = rects.size();
      for (const auto& [from, to] : runs) {
        rects.push_back({static_cast<std::int16_t>(from), static_cast<std::int16_t>(y),
                         static_cast<std::uint16_t>(to - from), 1});
      }
      above.swap(runs);
    }
    xcb_shape_rectangles(k_->c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, id_, 0, 0,
                         static_cast<std::uint32_t>(rects.size()), rects.data());
  }

  // The windows beneath a panel of ours just unmapped, awaited before the
  // still is taken: a damage object on each that shows there and what of
  // the place it has yet to draw.
  struct Watched {
    xcb_damage_damage_t damage = 0;
    std::int64_t origin_x = 0, origin_y = 0;  // the window's inside on the desktop
    std::vector<x11::Box> left;               // desktop boxes it has yet to draw
  };
  struct AwaitedRedraw {
    std::vector<Watched> watched;
    Clock::time_point deadline;
    std::optional<Clock::time_point> quiet_from;  // set once every part was drawn
    bool activate = false;                         // the keyboard was asked for meanwhile
  };
  // Starts waiting for the windows of other programs that show where one
  // of our panels was just unmapped to draw that place again (the damage
  // each reports), when any does; the window is mapped once they have or
  // after a moment. A place over the bare desktop is waited for by no one:
  // the server painted it when the panel went.
  bool await_redraw_beneath() {
    if (!k_->damage) return false;
    const x11::Box frame{x_, y_, std::int64_t{x_} + w_, std::int64_t{y_} + h_};
    std::vector<x11::Box> gone;
    for (const display::PixelRect& r : screen::recently_unmapped_own_panels()) {
      const x11::Box b{r.x, r.y, std::int64_t{r.x} + r.width, std::int64_t{r.y} + r.height};
      if (const x11::Box part = x11::intersect(b, frame); !part.empty()) gone.push_back(part);
    }
    if (gone.empty()) return false;
    auto x = x11::Connection::open();
    if (!x) return false;
    const std::vector<x11::TopWindow> windows = x11::top_level_windows(*x, k_->excluded, true);
    AwaitedRedraw a;
    // Top of the stack first: what a window shows of the place is what the
    // windows above it leave.
    std::vector<x11::Box> hidden = gone, rest;
    for (auto w = windows.rbegin(); w != windows.rend() && !hidden.empty(); ++w) {
      std::vector<x11::Box> shown;
      rest.clear();
      for (const x11::Box& g : hidden) {
        if (const x11::Box part = x11::intersect(g, x11::box_of(*w)); !part.empty()) shown.push_back(part);
        x11::subtract(g, x11::box_of(*w), rest);
      }
      hidden.swap(rest);
      if (shown.empty() || w->excluded || k_->windows.count(w->id)) continue;
      const x11::Box inside{w->x + w->border, w->y + w->border, x11::box_of(*w).right - w->border,
                            x11::box_of(*w).bottom - w->border};
      watch_drawing(*x, w->id, inside, shown, 0, a);
    }
    if (a.watched.empty()) return false;
    a.deadline = Clock::now() + kRedrawBeneathWait;
    xcb_flush(k_->c);
    awaited_ = std::move(a);
    return true;
  }

  // Watches the drawing of `window` (its inside at `inside` on the desktop)
  // in `parts`, or of the children that show there (a window manager's
  // frame holds the program's window a level or two down).
  void watch_drawing(const x11::Connection& x, xcb_window_t window, const x11::Box& inside,
                     const std::vector<x11::Box>& parts, int depth, AwaitedRedraw& a) {
    std::vector<x11::Box> own;
    for (const x11::Box& p : parts)
      if (const x11::Box part = x11::intersect(p, inside); !part.empty()) own.push_back(part);
    if (own.empty()) return;
    if (depth < 3) {
      xcb_connection_t* c = x.get();
      Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
      const xcb_window_t* kids = tree ? xcb_query_tree_children(tree.get()) : nullptr;
      const int n = tree ? std::min(xcb_query_tree_children_length(tree.get()), 64) : 0;
      // Top child first, each given what the ones above it leave.
      for (int i = n - 1; i >= 0 && !own.empty(); --i) {
        Reply<xcb_get_window_attributes_reply_t> at(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr));
        if (!at || !g || at->map_state != XCB_MAP_STATE_VIEWABLE || at->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const std::int64_t left = inside.left + g->x + g->border_width, top = inside.top + g->y + g->border_width;
        const x11::Box kid{left, top, left + g->width, top + g->height};
        watch_drawing(x, kids[i], kid, own, depth + 1, a);
        std::vector<x11::Box> rest;
        for (const x11::Box& o : own) x11::subtract(o, kid, rest);
        own.swap(rest);
      }
    }
    if (own.empty()) return;
    Watched w;
    w.damage = xcb_generate_id(k_->c);
    w.origin_x = inside.left;
    w.origin_y = inside.top;
    w.left = std::move(own);
    xcb_damage_create(k_->c, w.damage, window, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    a.watched.push_back(std::move(w));
  }

  void stop_awaiting() {
    if (!awaited_) return;
    if (g_conn == k_ && !k_->broken)
      for (const Watched& w : awaited_->watched) xcb_damage_destroy(k_->c, w.damage);
    awaited_.reset();
  }

 public:
  // --- for the dispatcher, while a cover waits for the windows beneath ---
  // What one of the windows beneath drew (in its own coordinates); false
  // when the damage is not one this window watches.
  bool drawn_beneath(xcb_damage_damage_t damage, const xcb_rectangle_t& area) {
    if (!awaited_) return false;
    bool all_drawn = true, ours = false;
    for (Watched& w : awaited_->watched) {
      if (w.damage == damage) {
        ours = true;
        const x11::Box drawn{w.origin_x + area.x, w.origin_y + area.y, w.origin_x + area.x + area.width,
                             w.origin_y + area.y + area.height};
        std::vector<x11::Box> rest;
        for (const x11::Box& b : w.left) x11::subtract(b, drawn, rest);
        w.left.swap(rest);
      }
      all_drawn = all_drawn && w.left.empty();
    }
    if (!ours) return false;
    // What was reported is let go of, so that drawing there again is
    // reported too.
    xcb_damage_subtract(k_->c, damage, XCB_NONE, XCB_NONE);
    // Drawn everywhere: the still is taken once they have been quiet a
    // moment, each further drawing there putting it off again.
    if (all_drawn) awaited_->quiet_from = Clock::now() + kRedrawBeneathQuiet;
    return true;
  }

  std::optional<Clock::time_point> awaited_until() const {
    if (!awaited_) return std::nullopt;
    return awaited_->quiet_from ? std::min(*awaited_->quiet_from, awaited_->deadline) : awaited_->deadline;
  }

  // The wait is over (all drawn, or its time is up): the still is taken
  // and the window mapped.
  void end_awaiting() {
    const bool activate_now = awaited_ && awaited_->activate;
    stop_awaiting();
    if (!visible_ || !alive()) return;
    map_now();
    if (activate_now) activate();
  }

 private:

  // What lies under the window now (B, G, R, x), taken before it is mapped.
  void take_still() {
    still_.clear();
    Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
        k_->c,
        xcb_get_image(k_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, k_->screen->root, static_cast<std::int16_t>(x_),
                      static_cast<std::int16_t>(y_), static_cast<std::uint16_t>(w_), static_cast<std::uint16_t>(h_),
                      ~0u),
        nullptr));
    if (!img || img->depth < 24) return;
    const int len = xcb_get_image_data_length(img.get());
    if (len < 0 || std::size_t(len) < std::size_t(w_) * h_ * 4) return;
    const std::uint8_t* data = xcb_get_image_data(img.get());
    still_.assign(data, data + std::size_t(w_) * h_ * 4);
  }

  std::uint8_t* buffer(std::size_t bytes) {
    if (k_->shm) {
      if (shm_seg_ && shm_size_ >= bytes) return shm_addr_;
      free_shm();
      const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (id >= 0) {
        void* addr = shmat(id, nullptr, 0);
        if (addr != reinterpret_cast<void*>(-1)) {
          const xcb_shm_seg_t seg = xcb_generate_id(k_->c);
          Reply<xcb_generic_error_t> err(
              xcb_request_check(k_->c, xcb_shm_attach_checked(k_->c, seg, static_cast<std::uint32_t>(id), 0)));
          shmctl(id, IPC_RMID, nullptr);  // freed once both sides detach
          if (!err) {
            shm_seg_ = seg;
            shm_addr_ = static_cast<std::uint8_t*>(addr);
            shm_size_ = bytes;
            return shm_addr_;
          }
          shmdt(addr);
        } else {
          shmctl(id, IPC_RMID, nullptr);
        }
      }
    }
    fallback_.resize(bytes);
    return fallback_.data();
  }

  void free_shm() {
    if (!shm_seg_) return;
    if (g_conn == k_ && !k_->broken) xcb_shm_detach(k_->c, shm_seg_);
    shmdt(shm_addr_);
    shm_seg_ = 0;
    shm_addr_ = nullptr;
    shm_size_ = 0;
  }

  Conn* k_;
  xcb_window_t id_;
  WindowEvents* events_;
  WindowOptions options_;
  xcb_gcontext_t gc_ = 0;
  std::int32_t x_ = 0, y_ = 0;
  std::uint32_t w_ = 1, h_ = 1;
  bool visible_ = false;
  bool gone_ = false;  // destroyed by another client, and no new one could be made
  bool holding_ = false;
  bool click_through_ = false;
  bool mapped_ = false;              // managed windows: mapped by the window manager
  bool focus_when_mapped_ = false;
  bool focus_stamped_ = false;       // the request to be the active window waits for its time
  std::vector<std::uint8_t> last_;
  bool have_image_ = false;
  std::uint32_t img_w_ = 0, img_h_ = 0;  // of the converted pixels
  std::vector<std::uint8_t> still_;
  std::optional<AwaitedRedraw> awaited_;
  std::vector<std::uint8_t> fallback_;
  xcb_shm_seg_t shm_seg_ = 0;
  std::uint8_t* shm_addr_ = nullptr;
  std::size_t shm_size_ = 0;
  std::map<std::uint32_t, Timer> timers_;
};

X11Window* find(xcb_window_t id) {
  if (!g_conn) return nullptr;
  auto it = g_conn->windows.find(id);
  return it == g_conn->windows.end() ? nullptr : it->second;
}

void deliver_key(xcb_window_t window, const WindowEvents::Key& key) {
  if (X11Window* w = find(window)) w->events()->key_down(key);
}

WindowEvents::Key key_of(Conn& k, const xcb_key_press_event_t* e) {
  WindowEvents::Key key;
  key.shift = e->state & XCB_MOD_MASK_SHIFT;
  key.ctrl = e->state & XCB_MOD_MASK_CONTROL;
  key.alt = e->state & XCB_MOD_MASK_1;
  key.win = e->state & XCB_MOD_MASK_4;
  if (!k.keymap || !k.state) return key;
  const xkb_keycode_t code = e->detail;
  // The modifiers and group of the event itself.
  xkb_state_update_mask(k.state, e->state & 0xFF, 0, 0, 0, 0, (e->state >> 13) & 3);
  const xkb_keysym_t* syms = nullptr;
  const xkb_layout_index_t layout = xkb_state_key_get_layout(k.state, code);
  if (xkb_keymap_key_get_syms_by_level(k.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms) > 0) {
    const input::VkMapping vk = input::vk_for_keysym(syms[0]);
    key.vk = vk.vk;
    key.extended = vk.extended;
  }
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(k.state, code);
  char buf[64] = {};
  if (k.compose && xkb_compose_state_feed(k.compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(k.compose)) {
      case XKB_COMPOSE_COMPOSING: return key;  // a dead key: no text yet
      case XKB_COMPOSE_COMPOSED:
        xkb_compose_state_get_utf8(k.compose, buf, sizeof buf);
        xkb_compose_state_reset(k.compose);
        key.text = buf;
        return key;
      case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(k.compose); return key;
      case XKB_COMPOSE_NOTHING: break;
    }
  }
  xkb_state_key_get_utf8(k.state, code, buf, sizeof buf);
  key.text = buf;
  return key;
}

// A key goes to assistive technology before the panel acts on it: one it
// takes (a screen reader's command) is left alone here.
bool taken_by_assistive(Conn& k, const xcb_key_press_event_t* e, bool pressed) {
  if (!accessibility::keys_heard()) return false;
  std::uint32_t sym = 0;
  if (k.keymap && k.state) {
    xkb_state_update_mask(k.state, e->state & 0xFF, 0, 0, 0, 0, (e->state >> 13) & 3);
    sym = xkb_state_key_get_one_sym(k.state, e->detail);
  }
  return accessibility::key_taken(accessibility::key_event(pressed, sym, e->detail, e->state & 0xFF, e->time));
}

void close_broken(Conn& k) {
  if (k.broken) return;
  k.broken = true;
  g_fd.store(-1);
  k.posted.clear();
  k.im.reset();
  // The server may have ended this connection alone (another client killed
  // the client of a panel's window) while the display lives on: the panels
  // then move to a new connection and show again.
  std::vector<X11Window*> moving;
  for (auto& [id, w] : k.windows) moving.push_back(w);
  const char* display = std::getenv("DISPLAY");
  if (!moving.empty() && display && k.display_name == display) {
    if (auto fresh = connection(); fresh && *fresh != &k) {
      k.windows.clear();
      for (X11Window* w : moving) w->rehome(*fresh);
      log::line("panels", "the X display ended the panels' connection; they are shown again on a new one");
      return;
    }
  }
  log::line("panels", "the connection to the X display broke; the panels are closed");
}

// A button pressed on a window of ours: the wheel's steps, and the left
// button's presses counted into double clicks.
void pressed(Conn& k, const xcb_button_press_event_t* e) {
  X11Window* w = find(e->event);
  if (!w) return;
  // Buttons 4 and 5 are the wheel's steps up and down; the right and
  // middle buttons and sideways steps reach no view.
  if (e->detail == 4 || e->detail == 5) return w->events()->wheel(e->event_x, e->event_y, e->detail == 4 ? 1 : -1);
  if (e->detail != 1) return;
  std::uint32_t clicks = 1;
  const bool near = std::abs(e->event_x - k.last_press_x) <= 4 && std::abs(e->event_y - k.last_press_y) <= 4;
  if (!k.last_was_double && k.last_press_window == e->event && near && e->time - k.last_press_time <= 500) {
    clicks = 2;
  }
  k.last_was_double = clicks == 2;
  k.last_press_window = e->event;
  k.last_press_time = e->time;
  k.last_press_x = e->event_x;
  k.last_press_y = e->event_y;
  w->events()->left_down(e->event_x, e->event_y, clicks);
}

void handle(Conn& k, xcb_generic_event_t* ev, bool& restacked, bool& displays) {
  if (k.im && k.im->filter(ev)) return;
  const std::uint8_t type = ev->response_type & 0x7F;
  if (k.damage && type == k.damage_event + XCB_DAMAGE_NOTIFY) {
    const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
    // Mapping may add or drop windows: the ids are looked up afresh.
    std::vector<xcb_window_t> ids;
    for (const auto& [id, w] : k.windows) ids.push_back(id);
    for (xcb_window_t id : ids)
      if (X11Window* w = find(id); w && w->drawn_beneath(e->damage, e->area)) break;
    return;
  }
  switch (type) {
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
      if (e->count == 0) {
        if (X11Window* w = find(e->window)) w->exposed();
      }
      return;
    }
    case XCB_MOTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
      if (X11Window* w = find(e->event)) w->events()->pointer_moved(e->event_x, e->event_y);
      return;
    }
    case XCB_BUTTON_PRESS: return pressed(k, reinterpret_cast<xcb_button_press_event_t*>(ev));
    case XCB_BUTTON_RELEASE: {
      auto* e = reinterpret_cast<xcb_button_release_event_t*>(ev);
      if (e->detail != 1) return;
      if (X11Window* w = find(e->event)) w->events()->left_up(e->event_x, e->event_y);
      return;
    }
    case XCB_LEAVE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(ev);
      X11Window* w = find(e->event);
      if (!w) return;
      if (e->mode == XCB_NOTIFY_MODE_GRAB) {
        w->events()->capture_lost();  // another client took the pointer
      } else if (e->mode == XCB_NOTIFY_MODE_NORMAL) {
        w->events()->pointer_left();
      }
      return;
    }
    case XCB_KEY_PRESS: {
      auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
      X11Window* w = find(e->event);
      if (!w) return;
      if (taken_by_assistive(k, e, true)) return;
      // With an input method the key comes back through it: as committed
      // text, or handed back to be read here.
      if (k.im && k.im->key_press(*e)) return;
      w->events()->key_down(key_of(k, e));
      return;
    }
    case XCB_KEY_RELEASE: {
      // Only assistive technology hears releases (a reader's own modifier).
      auto* e = reinterpret_cast<xcb_key_release_event_t*>(ev);
      if (find(e->event)) (void)taken_by_assistive(k, e, false);
      return;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* e = reinterpret_cast<xcb_focus_in_event_t*>(ev);
      if (!k.im || e->detail == XCB_NOTIFY_DETAIL_POINTER || !find(e->event)) return;
      if (type == XCB_FOCUS_IN) k.im->focus_in(e->event);
      else k.im->focus_out(e->event);
      return;
    }
    case XCB_MAPPING_NOTIFY: load_keymap(k); return;
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      if (e->event == k.screen->root && !find(e->window)) restacked = true;
      return;
    }
    case XCB_MAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      if (e->event == k.screen->root && !find(e->window)) restacked = true;
      if (e->event == e->window) {
        if (X11Window* w = find(e->window)) w->mapped_changed(true);
      }
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
      if (e->event == e->window) {
        if (X11Window* w = find(e->window)) w->mapped_changed(false);
      }
      return;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<xcb_client_message_event_t*>(ev);
      if (e->type != k.wm_protocols || e->format != 32 || e->data.data32[0] != k.wm_delete_window) return;
      if (X11Window* w = find(e->window)) w->events()->close_requested();
      return;
    }
    case XCB_CIRCULATE_NOTIFY: restacked = true; return;
    case XCB_DESTROY_NOTIFY: {
      // Ours are taken off the list before they are destroyed: one still
      // on it was destroyed by another client.
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
      if (e->event != k.screen->root) return;
      if (X11Window* w = find(e->window)) {
        w->replace_destroyed();
        restacked = true;
      }
      return;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if (e->window == k.screen->root && (e->atom == k.workarea || e->atom == k.current_desktop)) displays = true;
      if (e->window == k.xsettings_owner && e->atom == k.xsettings_prop) read_xsettings(k);
      if (X11Window* w = find(e->window)) w->stamped(e->atom, e->time);
      return;
    }
    default: break;
  }
  if (k.randr_event && type == k.randr_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    displays = true;
  } else if (k.xfixes && type == k.xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
    if (reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(ev)->selection == k.xsettings_selection) {
      read_xsettings(k);
      return;
    }
    const bool now = cm_owned(k);
    if (now != k.compositing) {
      k.compositing = now;
      std::vector<xcb_window_t> ids;
      for (auto& [id, w] : k.windows) ids.push_back(id);
      for (auto id : ids) {
        if (X11Window* w = find(id)) w->compositor_changed();
      }
    }
  }
}

}  // namespace

Result<std::unique_ptr<Window>> Window::create(const WindowOptions& options, WindowEvents* events) {
  PV_TRY_ASSIGN(Conn * k, connection());
  PV_TRY_ASSIGN(const xcb_window_t id, make_window(k, options));
  return std::unique_ptr<Window>(std::make_unique<X11Window>(k, id, events, options));
}

int connection_fd() { return g_fd.load(); }

bool has_pending() { return g_conn && !g_conn->broken && !g_conn->posted.empty(); }

int next_timeout_ms() {
  if (!g_conn || g_conn->broken) return -1;
  if (!g_conn->posted.empty()) return 0;
  std::optional<Clock::time_point> next;
  for (auto& [id, w] : g_conn->windows) {
    for (auto& [tid, t] : w->timers()) {
      if (!next || t.next < *next) next = t.next;
    }
    if (const auto until = w->awaited_until(); until && (!next || *until < *next)) next = until;
  }
  if (!next) return -1;
  // Rounded up: a wait that ends before the timer is due would spin.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void dispatch_pending() {
  if (!g_conn || g_conn->broken) return;
  Conn& k = *g_conn;
  bool restacked = false;
  bool displays = false;
  while (xcb_generic_event_t* ev = xcb_poll_for_event(k.c)) {
    handle(k, ev, restacked, displays);
    std::free(ev);
    if (k.broken) return;
  }
  if (xcb_connection_has_error(k.c)) {
    close_broken(k);
    return;
  }
  // Covers whose wait for the windows beneath is over.
  const auto now = Clock::now();
  std::vector<xcb_window_t> waited;
  for (auto& [id, w] : k.windows)
    if (const auto until = w->awaited_until(); until && *until <= now) waited.push_back(id);
  for (xcb_window_t id : waited)
    if (X11Window* w = find(id)) w->end_awaiting();
  // Timers that are due, each once.
  std::vector<std::pair<xcb_window_t, std::uint32_t>> due;
  for (auto& [id, w] : k.windows) {
    for (auto& [tid, t] : w->timers()) {
      if (t.next <= now) {
        due.emplace_back(id, tid);
        t.next = std::max(t.next + t.period, now);
      }
    }
  }
  for (auto [id, tid] : due) {
    X11Window* w = find(id);
    if (w && w->timers().count(tid)) w->events()->timer(tid);
  }
  // Repaint requests posted so far; new ones wait for the next dispatch.
  std::deque<xcb_window_t> posted;
  posted.swap(k.posted);
  for (auto id : posted) {
    if (X11Window* w = find(id)) w->events()->repaint_requested();
  }
  if (displays && g_handlers.displays) g_handlers.displays();
  if (restacked && g_handlers.restack) g_handlers.restack();
  xcb_flush(k.c);
}

void sync() {
  if (!g_conn || g_conn->broken) return;
  std::free(xcb_get_input_focus_reply(g_conn->c, xcb_get_input_focus(g_conn->c), nullptr));
}

void set_restack_handler(std::function<void()> handler) { g_handlers.restack = std::move(handler); }
void set_displays_changed_handler(std::function<void()> handler) { g_handlers.displays = std::move(handler); }

bool compositing() {
  auto k = connection();
  return k && (*k)->compositing;
}

std::optional<bool> animations_enabled() {
  // Asked on every paint: never opens a connection of its own.
  if (!g_conn || g_conn->broken) return std::nullopt;
  return g_conn->animations;
}

std::optional<display::PixelRect> work_area() {
  auto k = connection();
  if (!k) return std::nullopt;
  xcb_connection_t* c = (*k)->c;
  const xcb_window_t root = (*k)->screen->root;
  std::uint32_t desktop = 0;
  Reply<xcb_get_property_reply_t> cur(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, (*k)->current_desktop, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (cur && cur->format == 32 && xcb_get_property_value_length(cur.get()) >= 4) {
    desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(cur.get()));
  }
  Reply<xcb_get_property_reply_t> wa(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, (*k)->workarea, XCB_ATOM_CARDINAL, desktop * 4, 4), nullptr));
  if (!wa || wa->format != 32 || xcb_get_property_value_length(wa.get()) < 16) return std::nullopt;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(wa.get()));
  if (v[2] == 0 || v[3] == 0) return std::nullopt;
  return display::PixelRect{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]), v[2], v[3]};
}

std::optional<std::pair<std::int32_t, std::int32_t>> pointer() {
  auto k = connection();
  if (!k) return std::nullopt;
  xcb_connection_t* c = (*k)->c;
  Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c, xcb_query_pointer(c, (*k)->screen->root), nullptr));
  if (!r) return std::nullopt;
  return std::pair<std::int32_t, std::int32_t>{r->root_x, r->root_y};
}

std::uint32_t focused_window() {
  auto k = connection();
  if (!k) return 0;
  xcb_connection_t* c = (*k)->c;
  Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!r || r->focus == XCB_INPUT_FOCUS_POINTER_ROOT || r->focus == XCB_WINDOW_NONE) return 0;
  return r->focus;
}

void focus_window(std::uint32_t window) {
  auto k = connection();
  if (!k || window == 0) return;
  xcb_set_input_focus((*k)->c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush((*k)->c);
}

}  // namespace palvoro::platform::panels
