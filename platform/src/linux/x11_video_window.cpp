#include "platform/src/video_window/video_window.h"

#include <xcb/xcb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/src/log.h"

namespace palvoro::platform::video_window {

namespace {

constexpr int kClientWidth = 480;
constexpr int kClientHeight = 270;
constexpr int kMargin = 24;
constexpr auto kDoubleClick = std::chrono::milliseconds(400);
constexpr std::uint32_t kEscapeKeysym = 0xff1b;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(r);
  return a;
}

}  // namespace

struct Window::Impl {
  xcb_connection_t* conn = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  xcb_atom_t wm_protocols = 0, wm_delete = 0, net_wm_state = 0, state_above = 0, state_fullscreen = 0;
  std::vector<xcb_keycode_t> escape_codes;
  Callbacks callbacks;
  std::mutex mutex;  // guards the fields below
  bool mapped = false;
  int width = kClientWidth, height = kClientHeight;
  Picture frame;
  std::chrono::steady_clock::time_point last_press{};

  ~Impl() {
    if (conn) xcb_disconnect(conn);
  }

  void set_state_property(bool full) {
    std::vector<xcb_atom_t> states{state_above};
    if (full) states.push_back(state_fullscreen);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, net_wm_state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
  }

  // Asks the window manager to add (1) or remove (0) full screen.
  void send_full_screen(bool on) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = net_wm_state;
    ev.data.data32[0] = on ? 1 : 0;
    ev.data.data32[1] = state_fullscreen;
    ev.data.data32[2] = 0;
    ev.data.data32[3] = 1;  // a normal application
    xcb_send_event(conn, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  }

  void paint() {
    std::unique_lock lock(mutex);
    int w = width, h = height;
    if (w <= 0 || h <= 0 || !mapped) return;
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), 0);  // black bars
    if (frame.pixels &&
        frame.pixels->size() >= std::size_t(frame.width) * frame.height * 4) {
      const Placement p = Window::letterbox(w, h, frame.width, frame.height);
      const std::uint8_t* src = frame.pixels->data();
      std::vector<std::uint32_t> xs(std::size_t(std::max(p.width, 0)));
      for (int x = 0; x < p.width; ++x)
        xs[std::size_t(x)] = std::min<std::uint32_t>(frame.width - 1, std::uint32_t((x + 0.5) * frame.width / p.width));
      for (int y = 0; y < p.height; ++y) {
        auto sy = std::min<std::uint32_t>(frame.height - 1, std::uint32_t((y + 0.5) * frame.height / p.height));
        const std::uint8_t* row = src + std::size_t(sy) * frame.width * 4;
        std::uint32_t* out = px.data() + std::size_t(p.y + y) * std::size_t(w) + std::size_t(p.x);
        for (int x = 0; x < p.width; ++x) {
          const std::uint8_t* s = row + std::size_t(xs[std::size_t(x)]) * 4;
          out[x] = std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
        }
      }
    }
    lock.unlock();
    // Large pictures go in strips that fit one request.
    std::uint32_t max_bytes = xcb_get_maximum_request_length(conn) * 4 - 64;
    int rows = std::max(1, int(max_bytes / (std::uint32_t(w) * 4)));
    for (int y = 0; y < h; y += rows) {
      int n = std::min(rows, h - y);
      xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, std::uint16_t(w), std::uint16_t(n), 0,
                    std::int16_t(y), 0, screen->root_depth, std::uint32_t(w) * std::uint32_t(n) * 4,
                    reinterpret_cast<const std::uint8_t*>(px.data() + std::size_t(y) * std::size_t(w)));
    }
    xcb_flush(conn);
  }
};

Window::Placement Window::letterbox(int cw, int ch, std::uint32_t fw, std::uint32_t fh) {
  Placement p;
  if (cw <= 0 || ch <= 0 || fw == 0 || fh == 0) return p;
  double scale = std::min(double(cw) / fw, double(ch) / fh);
  auto to_int = [](double v) { return std::isfinite(v) ? int(std::clamp(v, 0.0, 1e9)) : 0; };
  p.width = std::min(cw, to_int(fw * scale));
  p.height = std::min(ch, to_int(fh * scale));
  p.x = (cw - p.width) / 2;
  p.y = (ch - p.height) / 2;
  return p;
}

Result<std::unique_ptr<Window>> Window::open(const std::string& title, const std::string& thread_name,
                                             Callbacks callbacks) {
  std::unique_ptr<Window> w(new Window());
  auto impl = std::make_unique<Impl>();
  impl->callbacks = std::move(callbacks);
  int screen_number = 0;
  impl->conn = xcb_connect(nullptr, &screen_number);
  if (!impl->conn || xcb_connection_has_error(impl->conn))
    return fail(Error("no X display").context("opening the video window"));
  auto it = xcb_setup_roots_iterator(xcb_get_setup(impl->conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  impl->screen = it.data;
  xcb_connection_t* c = impl->conn;
  xcb_screen_t* s = impl->screen;

  impl->wm_protocols = atom(c, "WM_PROTOCOLS");
  impl->wm_delete = atom(c, "WM_DELETE_WINDOW");
  impl->net_wm_state = atom(c, "_NET_WM_STATE");
  impl->state_above = atom(c, "_NET_WM_STATE_ABOVE");
  impl->state_fullscreen = atom(c, "_NET_WM_STATE_FULLSCREEN");

  // The work area of the first desktop, else the whole screen.
  int wx = 0, wy = 0, ww = s->width_in_pixels, wh = s->height_in_pixels;
  xcb_atom_t workarea = atom(c, "_NET_WORKAREA");
  if (auto* r = xcb_get_property_reply(
          c, xcb_get_property(c, 0, s->root, workarea, XCB_ATOM_CARDINAL, 0, 4), nullptr)) {
    if (r->format == 32 && xcb_get_property_value_length(r) >= 16) {
      auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      if (v[2] > 0 && v[3] > 0) {
        wx = int(v[0]);
        wy = int(v[1]);
        ww = int(v[2]);
        wh = int(v[3]);
      }
    }
    free(r);
  }
  int x = std::max(wx, wx + ww - kClientWidth - kMargin);
  int y = std::max(wy, wy + wh - kClientHeight - kMargin);

  impl->window = xcb_generate_id(c);
  std::uint32_t values[] = {s->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_KEY_PRESS |
                                                XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, impl->window, s->root, std::int16_t(x), std::int16_t(y),
                    kClientWidth, kClientHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      std::uint32_t(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl->window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                      std::uint32_t(title.size()), title.data());
  static const char kClass[] = "palvoro\0Palvoro";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl->window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof kClass, kClass);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl->window, impl->wm_protocols, XCB_ATOM_ATOM, 32, 1,
                      &impl->wm_delete);
  std::uint32_t pid = std::uint32_t(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl->window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  // The window manager is told that the place was chosen (program position
  // and size) and that it is the bottom-right corner that counts (south-east
  // gravity), so that the whole frame, title bar included, keeps its margin.
  std::uint32_t hints[18] = {};
  hints[0] = (1u << 2) | (1u << 3) | (1u << 9);
  hints[17] = XCB_GRAVITY_SOUTH_EAST;
  hints[1] = std::uint32_t(x);
  hints[2] = std::uint32_t(y);
  hints[3] = kClientWidth;
  hints[4] = kClientHeight;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl->window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);
  impl->set_state_property(false);
  impl->gc = xcb_generate_id(c);
  xcb_create_gc(c, impl->gc, impl->window, 0, nullptr);

  // Which keys give Escape in this keyboard map.
  const xcb_setup_t* setup = xcb_get_setup(c);
  std::uint8_t first = setup->min_keycode;
  std::uint8_t count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
  if (auto* km = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr)) {
    auto* syms = xcb_get_keyboard_mapping_keysyms(km);
    int per = km->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
      for (int j = 0; j < per; ++j)
        if (syms[k * per + j] == kEscapeKeysym) impl->escape_codes.push_back(xcb_keycode_t(first + k));
    free(km);
  }
  xcb_flush(c);
  if (xcb_connection_has_error(c)) return fail(Error("the X connection broke").context("opening the video window"));

  w->window_ = impl->window;
  w->impl_ = std::move(impl);
  Window* self = w.get();
  auto t = OwnedThread::spawn(thread_name, [self](const CancelFlag& stop) { self->run(stop); });
  if (!t) return fail(t.error().context("opening the video window"));
  w->thread_ = std::move(*t);
  return w;
}

Window::~Window() {
  thread_.end();
  if (impl_ && impl_->conn) {
    xcb_destroy_window(impl_->conn, impl_->window);
    xcb_flush(impl_->conn);
  }
}

void Window::show(bool full) {
  Impl& m = *impl_;
  bool was_mapped;
  {
    std::lock_guard lock(m.mutex);
    was_mapped = m.mapped;
    m.mapped = true;
  }
  if (!was_mapped) {
    // Full screen asked before mapping goes in the first state.
    m.set_state_property(full);
    xcb_map_window(m.conn, m.window);
  } else if (full != full_screen_) {
    m.send_full_screen(full);
  }
  full_screen_ = full;
  visible_ = true;
  xcb_flush(m.conn);
}

void Window::hide() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    if (!m.mapped) return;
    m.mapped = false;
  }
  if (full_screen_) m.send_full_screen(false);
  full_screen_ = false;
  xcb_unmap_window(m.conn, m.window);
  // Withdrawing a window: the unmap is also told to the root.
  xcb_unmap_notify_event_t ev{};
  ev.response_type = XCB_UNMAP_NOTIFY;
  ev.event = m.screen->root;
  ev.window = m.window;
  xcb_send_event(m.conn, 0, m.screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  visible_ = false;
  m.set_state_property(false);
  xcb_flush(m.conn);
}

void Window::run(const CancelFlag& stop) {
  Impl& m = *impl_;
  pollfd pfd{xcb_get_file_descriptor(m.conn), POLLIN, 0};
  while (!stop.is_cancelled()) {
    poll(&pfd, 1, 15);
    bool repaint = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m.conn)) {
      switch (e->response_type & 0x7f) {
        case XCB_EXPOSE:
          repaint = true;
          break;
        case XCB_CONFIGURE_NOTIFY: {
          auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
          std::lock_guard lock(m.mutex);
          if (ce->width != m.width || ce->height != m.height) {
            m.width = ce->width;
            m.height = ce->height;
            repaint = true;
          }
          break;
        }
        case XCB_BUTTON_PRESS: {
          auto* be = reinterpret_cast<xcb_button_press_event_t*>(e);
          if (be->detail != 1) break;
          auto now = std::chrono::steady_clock::now();
          if (now - m.last_press < kDoubleClick) {
            m.last_press = {};
            show(!full_screen_);
          } else {
            m.last_press = now;
          }
          break;
        }
        case XCB_BUTTON_RELEASE: {
          auto* be = reinterpret_cast<xcb_button_release_event_t*>(e);
          if (be->detail == 1 && m.callbacks.toggle_play) m.callbacks.toggle_play();
          break;
        }
        case XCB_KEY_PRESS: {
          auto* ke = reinterpret_cast<xcb_key_press_event_t*>(e);
          bool escape = std::find(m.escape_codes.begin(), m.escape_codes.end(), ke->detail) != m.escape_codes.end();
          if (escape && full_screen_) show(false);
          break;
        }
        case XCB_CLIENT_MESSAGE: {
          auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
          // Closing only hides the window; the video goes on.
          if (cm->type == m.wm_protocols && cm->data.data32[0] == m.wm_delete) hide();
          break;
        }
        default:
          break;
      }
      free(e);
    }
    if (xcb_connection_has_error(m.conn)) {
      log::line("video window", "the X connection broke");
      visible_ = false;
      return;
    }
    if (visible_ && m.callbacks.take_frame) {
      Picture f;
      if (m.callbacks.take_frame(f)) {
        std::lock_guard lock(m.mutex);
        m.frame = std::move(f);
        repaint = true;
      }
    }
    if (repaint && visible_) m.paint();
  }
}

}  // namespace palvoro::platform::video_window
