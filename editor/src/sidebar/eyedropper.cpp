#include "editor/src/sidebar/eyedropper.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/src/condition.h"
#include "base/src/window_jobs.h"
#include "platform/src/screen/capture_exclusion.h"
#include "ui-kit/src/host/window.h"

namespace palvoro::eyedropper {

namespace {

// The slot: −1 nothing to hand out, 0 ended without a colour, 1 a colour.
struct Slot {
  std::mutex mutex;
  Condition changed{"eyedropper: changed"};
  std::uint64_t owner = 0;
  int state = -1;
  Rgb colour;
  // The picks, each joined behind the window as it ends.
  WindowJobs picks;
};

Slot& slot() {
  // Never destroyed: a pick may still end as the program's statics go.
  static Slot* s = new Slot();
  return *s;
}

void store(std::uint64_t token, Outcome outcome) {
  Slot& s = slot();
  {
    std::lock_guard lock(s.mutex);
    s.owner = token;
    s.state = outcome ? 1 : 0;
    if (outcome) s.colour = *outcome;
  }
  s.changed.notify_all();
  ui_kit::Window::wake();
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* p) {
  return Reply<T>(p, &std::free);
}

constexpr std::uint32_t kEscapeKeysym = 0xff1b;
constexpr std::uint16_t kCrosshairGlyph = 34;  // in the standard cursor font

// The keycodes that give Escape.
std::vector<xcb_keycode_t> escape_keycodes(xcb_connection_t* c) {
  std::vector<xcb_keycode_t> out;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  auto map = reply(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
  if (!map) return out;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int per = map->keysyms_per_keycode;
  for (int k = 0; k < count; ++k)
    for (int j = 0; j < per; ++j)
      if (syms[k * per + j] == kEscapeKeysym) out.push_back(xcb_keycode_t(first + k));
  return out;
}

// The pixel of the root window at (x, y) in the screen's true-colour layout.
Outcome read_pixel(xcb_connection_t* c, const xcb_screen_t* screen, std::int16_t x, std::int16_t y) {
  auto img = reply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x, y, 1, 1, ~0u), nullptr));
  if (!img || xcb_get_image_data_length(img.get()) < 3) return std::nullopt;
  const std::uint8_t* d = xcb_get_image_data(img.get());
  // 24- and 32-bit true colour, least significant byte first: blue, green, red.
  std::uint32_t px = 0;
  std::memcpy(&px, d, std::min<int>(4, xcb_get_image_data_length(img.get())));
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) px = __builtin_bswap32(px);
  return from_bytes(std::uint8_t(px >> 16), std::uint8_t(px >> 8), std::uint8_t(px));
}

// The pick itself; the first outcome wins. Told to stop (the quit), it
// ends without a colour.
Outcome pick(const CancelFlag& stop) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return std::nullopt;
  }
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(c, &xcb_disconnect);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;

  // The cross pointer from the cursor font.
  const xcb_font_t font = xcb_generate_id(c);
  xcb_open_font(c, font, 6, "cursor");
  const xcb_cursor_t cross = xcb_generate_id(c);
  xcb_create_glyph_cursor(c, cross, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff,
                          0xffff);

  // An input window over the whole root, which spans every monitor.
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS |
                                         XCB_EVENT_MASK_FOCUS_CHANGE,
                                  cross};
  xcb_create_window(c, 0, w, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
  static constexpr char kTitle[] = "Pick a colour";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kTitle - 1, kTitle);
  xcb_map_window(c, w);
  xcb_flush(c);
  (void)platform::screen::mark_excluded_from_capture(w);

  auto pointer = reply(xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 0, w, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cross,
                       XCB_CURRENT_TIME),
      nullptr));
  auto keyboard = reply(xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
  Outcome outcome;
  if (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS && keyboard &&
      keyboard->status == XCB_GRAB_STATUS_SUCCESS) {
    const std::vector<xcb_keycode_t> escape = escape_keycodes(c);
    bool done = false;
    const int fd = xcb_get_file_descriptor(c);
    while (!done) {
      auto ev = reply(xcb_poll_for_event(c));
      if (!ev) {
        // The connection went away, or the pick is to stop; else the next
        // event is waited for, a tenth of a second at a time.
        if (xcb_connection_has_error(c) || stop.is_cancelled()) break;
        pollfd ready{fd, POLLIN, 0};
        (void)::poll(&ready, 1, 100);
        continue;
      }
      switch (ev->response_type & 0x7f) {
        case XCB_BUTTON_PRESS: {
          const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(ev.get());
          if (b->detail == 1) outcome = read_pixel(c, screen, b->root_x, b->root_y);
          done = b->detail == 1 || b->detail == 3;
          break;
        }
        case XCB_KEY_PRESS: {
          const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(ev.get());
          done = std::find(escape.begin(), escape.end(), k->detail) != escape.end();
          break;
        }
        case XCB_FOCUS_OUT: {
          // A grab taken by someone else ends the pick.
          const auto* f = reinterpret_cast<const xcb_focus_out_event_t*>(ev.get());
          done = f->mode != XCB_NOTIFY_MODE_GRAB && f->mode != XCB_NOTIFY_MODE_UNGRAB;
          break;
        }
        default: break;
      }
    }
  }
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_destroy_window(c, w);
  xcb_free_cursor(c, cross);
  xcb_close_font(c, font);
  xcb_flush(c);
  return outcome;
}

}  // namespace

Rgb from_bytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f};
}

void start(std::uint64_t token) {
  // A pick waits for the person's press, a tenth of a second at a time: the
  // quit stops it.
  if (!slot().picks.run("eyedropper", AtQuit::Stop, [token](const CancelFlag& stop) { store(token, pick(stop)); }))
    store(token, std::nullopt);
}

std::optional<Outcome> take_result(std::uint64_t token) {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.state == -1 || s.owner != token) return std::nullopt;
  Outcome out = s.state == 1 ? Outcome(s.colour) : Outcome();
  s.state = -1;
  return out;
}

bool wait_for_result(std::uint64_t token, std::chrono::milliseconds timeout) {
  Slot& s = slot();
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] { return s.state != -1 && s.owner == token; });
}

}  // namespace palvoro::eyedropper
