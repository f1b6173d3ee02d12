// The host's own display connection: the host window, root notices, key
// grabs and raw presses. See platform/src/host/desktop.h.

#include <algorithm>
#include <deque>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// The XKB header names a member `explicit`; keep C++ from reading it as a keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "base/src/log.h"
#include "platform/src/host/desktop.h"
#include "platform/src/linux/x11_connection.h"
#include "platform/src/linux/x11_desktop.h"
#include "platform/src/linux/x11_tray_embed.h"
#include "platform/src/linux/x11_windows.h"

namespace palvoro::platform::desktop {

namespace {

using x11::Reply;

struct Grab {
  xcb_keycode_t keycode = 0;
  std::uint16_t mods = 0;
};

struct State {
  std::optional<x11::Connection> x;
  Events events;
  xcb_window_t window = 0;
  xcb_atom_t workarea = XCB_ATOM_NONE;
  std::uint8_t randr_event = 0;
  bool has_randr = false;
  std::uint8_t xinput_opcode = 0;
  bool has_xinput = false;
  bool watching = false;
  std::map<std::uint32_t, Grab> grabs;  // by hotkey id
  // Grabbed keys held now, with the server time of their last press: the
  // autorepeat filter.
  std::map<xcb_keycode_t, xcb_timestamp_t> down;
  // Events the connection read while this thread waited for a reply: the
  // socket no longer wakes anyone for them.
  std::deque<Reply<xcb_generic_event_t>> queued;
};

State& state() {
  static State s;
  return s;
}

xcb_connection_t* conn() { return state().x ? state().x->get() : nullptr; }

constexpr std::uint16_t kModMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The modifier bit that holds Num_Lock (Mod2 on nearly every layout).
std::uint16_t num_lock_mask(xcb_connection_t* c) {
  constexpr xcb_keysym_t kNumLock = 0xff7f;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const auto min = setup->min_keycode, max = setup->max_keycode;
  Reply<xcb_get_keyboard_mapping_reply_t> km(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, min, std::uint8_t(max - min + 1)), nullptr));
  Reply<xcb_get_modifier_mapping_reply_t> mm(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (!km || !mm) return XCB_MOD_MASK_2;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km.get());
  const int per = km->keysyms_per_keycode;
  const xcb_keycode_t* mods = xcb_get_modifier_mapping_keycodes(mm.get());
  const int per_mod = mm->keycodes_per_modifier;
  for (int m = 0; m < 8; ++m) {
    for (int k = 0; k < per_mod; ++k) {
      const xcb_keycode_t code = mods[m * per_mod + k];
      if (code < min || code > max) continue;
      for (int j = 0; j < per; ++j)
        if (syms[(code - min) * per + j] == kNumLock) return std::uint16_t(1u << m);
    }
  }
  return XCB_MOD_MASK_2;
}

std::optional<xcb_keycode_t> keycode_of(xcb_connection_t* c, xcb_keysym_t sym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const auto min = setup->min_keycode, max = setup->max_keycode;
  Reply<xcb_get_keyboard_mapping_reply_t> km(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, min, std::uint8_t(max - min + 1)), nullptr));
  if (!km) return std::nullopt;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km.get());
  const int per = km->keysyms_per_keycode;
  // The unshifted symbol first, so that "2" finds the key that types 2.
  for (int col = 0; col < std::min(per, 2); ++col)
    for (int code = min; code <= max; ++code)
      if (syms[(code - min) * per + col] == sym) return xcb_keycode_t(code);
  return std::nullopt;
}

std::vector<std::uint16_t> lock_variants(xcb_connection_t* c) {
  const std::uint16_t num = num_lock_mask(c);
  return {0, XCB_MOD_MASK_LOCK, num, std::uint16_t(XCB_MOD_MASK_LOCK | num)};
}

void ungrab(xcb_connection_t* c, const Grab& g) {
  for (std::uint16_t v : lock_variants(c)) xcb_ungrab_key(c, g.keycode, state().x->root(), std::uint16_t(g.mods | v));
}

std::string text_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  if (prop == XCB_ATOM_NONE) return {};
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr));
  if (!r || r->format != 8) return {};
  const int len = xcb_get_property_value_length(r.get());
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), std::size_t(std::max(len, 0)));
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                                     std::uint32_t max_words) {
  if (prop == XCB_ATOM_NONE) return {};
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, max_words), nullptr));
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  return std::vector<std::uint32_t>(v, v + r->value_len);
}

xcb_atom_t atom(std::string_view name) { return x11::atom(*state().x, name, false); }

// Held keys repeat far more often than this; a press this long after the
// last one of a key still taken as held is a new press whose release went
// elsewhere (a grab renewed while the key was down, another client's
// keyboard grab at that moment).
constexpr xcb_timestamp_t kRepeatGapMs = 1000;

void handle_key(const xcb_key_press_event_t* e, bool pressed) {
  State& s = state();
  if (!pressed) {
    s.down.erase(e->detail);
    return;
  }
  const auto [held, first] = s.down.try_emplace(e->detail, e->time);
  if (!first) {
    const xcb_timestamp_t gap = e->time - held->second;
    held->second = e->time;
    if (gap < kRepeatGapMs) return;  // held: autorepeat
  }
  const std::uint16_t mods = e->state & kModMask;
  for (const auto& [id, g] : s.grabs)
    if (g.keycode == e->detail && g.mods == mods) {
      if (s.events.hotkey) s.events.hotkey(id);
      return;
    }
}

void handle_raw_press(const xcb_input_raw_button_press_event_t* e) {
  State& s = state();
  const std::uint32_t button = e->detail;
  if (button >= 4 && button <= 7) return;  // wheel steps are not presses
  if (!s.watching || !s.events.press) return;
  xcb_connection_t* c = conn();
  Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, s.x->root()), nullptr));
  if (!p) return;
  s.events.press(p->root_x, p->root_y, std::uint8_t(button));
}

}  // namespace

Status open(Events events) {
  State& s = state();
  if (s.x && !xcb_connection_has_error(s.x->get())) return {};
  if (s.x) close();  // a connection whose server went away
  auto x = x11::Connection::open();
  if (!x) return fail(x.error());
  s.x.emplace(std::move(*x));
  s.events = std::move(events);
  xcb_connection_t* c = s.x->get();
  const xcb_window_t root = s.x->root();

  s.window = xcb_generate_id(c);
  const std::uint32_t values[] = {1};
  xcb_create_window(c, 0, s.window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT, values);
  const std::string_view title = "Palvoro";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      std::uint32_t(title.size()), title.data());
  static constexpr char kClass[] = "palvoro\0palvoro";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                      kClass);

  // Structure notices carry a tray's MANAGER announcement.
  const std::uint32_t root_mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, root_mask);
  s.workarea = atom("_NET_WORKAREA");

  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
    s.has_randr = true;
    s.randr_event = ext->first_event;
    xcb_randr_select_input(c, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id); ext && ext->present) {
    Reply<xcb_input_xi_query_version_reply_t> v(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 2))) {
      s.has_xinput = true;
      s.xinput_opcode = ext->major_opcode;
    }
  }
  // Autorepeat as presses without releases in between, so that a held
  // shortcut fires once.
  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id); ext && ext->present) {
    Reply<xcb_xkb_use_extension_reply_t> u(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    if (u && u->supported) {
      Reply<xcb_xkb_per_client_flags_reply_t> f(xcb_xkb_per_client_flags_reply(
          c,
          xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                   XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
          nullptr));
    }
  }
  xcb_flush(c);
  return {};
}

void close() {
  State& s = state();
  tray::embed::stop();
  s.grabs.clear();
  s.down.clear();
  s.queued.clear();
  s.watching = false;
  s.window = 0;
  s.x.reset();
}

const x11::Connection* connection() { return state().x ? &*state().x : nullptr; }
int fd() { return conn() ? xcb_get_file_descriptor(conn()) : -1; }
std::uint32_t host_window() { return state().window; }

void dispatch() {
  State& s = state();
  xcb_connection_t* c = conn();
  if (!c) return;
  if (xcb_connection_has_error(c)) {
    log::line("host", "the display connection broke");
    close();
    return;
  }
  bool displays = false, work_area = false;
  for (;;) {
    Reply<xcb_generic_event_t> ev;
    if (!s.queued.empty()) {
      ev = std::move(s.queued.front());
      s.queued.pop_front();
    } else {
      ev.reset(xcb_poll_for_event(c));
    }
    if (!ev) break;
    xcb_generic_event_t* raw = ev.get();
    const std::uint8_t type = ev->response_type & 0x7f;
    tray::embed::handle_x_event(raw);
    if (!s.x) return;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
      handle_key(reinterpret_cast<const xcb_key_press_event_t*>(raw), type == XCB_KEY_PRESS);
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(raw);
      if (p->window == s.x->root() && p->atom == s.workarea) work_area = true;
    } else if (s.has_randr &&
               (type == s.randr_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == s.randr_event + XCB_RANDR_NOTIFY)) {
      displays = true;
    } else if (type == XCB_GE_GENERIC && s.has_xinput) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(raw);
      if (ge->extension == s.xinput_opcode && ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
        handle_raw_press(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(raw));
    }
    if (!s.x) return;  // a handler closed the connection
  }
  if (displays && s.events.displays_changed) s.events.displays_changed();
  if (work_area && s.events.work_area_changed) s.events.work_area_changed();
  (void)has_pending();
}

bool has_pending() {
  State& s = state();
  xcb_connection_t* c = conn();
  if (!c) return false;
  while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c)) s.queued.emplace_back(raw);
  return !s.queued.empty();
}

GrabResult grab_key(std::uint32_t id, const KeyChord& chord) {
  State& s = state();
  xcb_connection_t* c = conn();
  if (!c) return GrabResult::Refused;
  ungrab_key(id);
  const auto code = keycode_of(c, chord.keysym);
  if (!code) return GrabResult::NoKey;
  std::uint16_t mods = 0;
  if (chord.ctrl) mods |= XCB_MOD_MASK_CONTROL;
  if (chord.alt) mods |= XCB_MOD_MASK_1;
  if (chord.shift) mods |= XCB_MOD_MASK_SHIFT;
  if (chord.super) mods |= XCB_MOD_MASK_4;
  std::vector<xcb_void_cookie_t> cookies;
  const auto variants = lock_variants(c);
  for (std::uint16_t v : variants)
    cookies.push_back(xcb_grab_key_checked(c, 0, s.x->root(), std::uint16_t(mods | v), *code,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  bool refused = false;
  for (auto cookie : cookies)
    if (Reply<xcb_generic_error_t> err{xcb_request_check(c, cookie)}) refused = true;  // BadAccess: held by another
  if (refused) {
    // Give back the variants that did succeed: a half-held chord would fire
    // only with Caps Lock on, which nobody could explain.
    for (std::size_t i = 0; i < variants.size(); ++i)
      xcb_ungrab_key(c, *code, s.x->root(), std::uint16_t(mods | variants[i]));
    xcb_flush(c);
    return GrabResult::Refused;
  }
  s.grabs[id] = Grab{*code, mods};
  // Held while its grab was renewed, its release may go elsewhere.
  s.down.erase(*code);
  xcb_flush(c);
  return GrabResult::Grabbed;
}

void ungrab_key(std::uint32_t id) {
  State& s = state();
  const auto it = s.grabs.find(id);
  if (it == s.grabs.end() || !conn()) return;
  const Grab g = it->second;
  s.grabs.erase(it);
  // Another id may hold the same chord (the application re-registers after
  // a change of settings); only release what no one else holds.
  for (const auto& [other, og] : s.grabs)
    if (og.keycode == g.keycode && og.mods == g.mods) return;
  ungrab(conn(), g);
  xcb_flush(conn());
}

Status watch_presses(bool on) {
  State& s = state();
  xcb_connection_t* c = conn();
  if (!c) return fail(("no X display is open"));
  if (!s.has_xinput) return fail(("the X server has no XInput 2.2"));
  if (s.watching == on) return {};
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } sel{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
  xcb_void_cookie_t ck = xcb_input_xi_select_events_checked(c, s.x->root(), 1, &sel.head);
  if (Reply<xcb_generic_error_t> err{xcb_request_check(c, ck)})
    return fail(("selecting raw presses failed (X error " + std::to_string(err->error_code) + ")"));
  s.watching = on;
  return {};
}

std::string window_title(std::uint32_t window) {
  xcb_connection_t* c = conn();
  if (!c) return {};
  std::string t = text_property(c, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
  if (t.empty()) t = text_property(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
  return t;
}

std::optional<std::uint32_t> window_pid(std::uint32_t window) {
  xcb_connection_t* c = conn();
  if (!c) return std::nullopt;
  const auto v = cardinals(c, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
  if (v.empty() || v[0] == 0) return std::nullopt;
  return v[0];
}

Status move_resize_window(std::uint32_t window, std::int32_t x, std::int32_t y, std::uint32_t width,
                          std::uint32_t height) {
  xcb_connection_t* c = conn();
  if (!c) return fail("no X display");
  const xcb_window_t root = state().x->root();
  const auto managed = cardinals(c, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
  if (!managed.empty()) {
    // North-west gravity, all four values given, from a pager-like tool.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("_NET_MOVERESIZE_WINDOW");
    ev.data.data32[0] = 1u | (0xFu << 8) | (2u << 12);
    ev.data.data32[1] = static_cast<std::uint32_t>(x);
    ev.data.data32[2] = static_cast<std::uint32_t>(y);
    ev.data.data32[3] = width;
    ev.data.data32[4] = height;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  } else {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), width, height};
    xcb_configure_window(c, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
  }
  if (xcb_flush(c) <= 0 || xcb_connection_has_error(c)) return fail("the X connection failed");
  return {};
}

Status close_window(std::uint32_t window) {
  xcb_connection_t* c = conn();
  if (!c) return fail("no X display");
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = window;
  m.type = atom("WM_PROTOCOLS");
  m.data.data32[0] = atom("WM_DELETE_WINDOW");
  m.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  if (xcb_flush(c) <= 0 || xcb_connection_has_error(c)) return fail("the X connection failed");
  return {};
}

std::vector<ClientWindow> client_windows() {
  std::vector<ClientWindow> out;
  xcb_connection_t* c = conn();
  if (!c) return out;
  auto list = cardinals(c, state().x->root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4096);
  std::reverse(list.begin(), list.end());
  const xcb_atom_t wm_state = atom("_NET_WM_STATE");
  const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
  for (std::uint32_t w : list) {
    ClientWindow cw;
    cw.window = w;
    cw.title = window_title(w);
    cw.pid = window_pid(w).value_or(0);
    const auto states = cardinals(c, w, wm_state, XCB_ATOM_ATOM, 64);
    cw.minimised = std::find(states.begin(), states.end(), hidden) != states.end();
    out.push_back(std::move(cw));
  }
  return out;
}

std::optional<Icon> window_icon(std::uint32_t window, std::uint32_t largest) {
  xcb_connection_t* c = conn();
  if (!c) return std::nullopt;
  const auto v = cardinals(c, window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 1u << 22);
  // Pictures one after another: width, height, then ARGB words.
  std::size_t best = v.size(), i = 0;
  std::uint32_t best_side = 0;
  while (i + 2 <= v.size()) {
    const std::uint64_t w = v[i], h = v[i + 1];
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || i + 2 + w * h > v.size()) break;
    const std::uint32_t side = std::uint32_t(std::max(w, h));
    const bool fits = side <= largest, best_fits = best_side != 0 && best_side <= largest;
    if (best == v.size() || (fits && (!best_fits || side > best_side)) || (!fits && !best_fits && side < best_side)) {
      best = i;
      best_side = side;
    }
    i += 2 + w * h;
  }
  if (best == v.size()) return std::nullopt;
  Icon icon;
  icon.width = v[best];
  icon.height = v[best + 1];
  icon.rgba.resize(std::size_t(icon.width) * icon.height * 4);
  for (std::size_t p = 0; p < std::size_t(icon.width) * icon.height; ++p) {
    const std::uint32_t argb = v[best + 2 + p];
    icon.rgba[p * 4 + 0] = std::uint8_t(argb >> 16);
    icon.rgba[p * 4 + 1] = std::uint8_t(argb >> 8);
    icon.rgba[p * 4 + 2] = std::uint8_t(argb);
    icon.rgba[p * 4 + 3] = std::uint8_t(argb >> 24);
  }
  return icon;
}

}  // namespace palvoro::platform::desktop
