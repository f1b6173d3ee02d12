#pragma once
// A window of one colour on the test's X display, drawn by the server
// through its background, with the properties a test gives it; and a
// pointer of one colour.

#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace palvoro::test {

struct WindowOptions {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t width = 10;
  std::uint16_t height = 10;
  std::uint32_t colour = 0xff0000;  // 0xRRGGBB
  bool override_redirect = true;    // no window manager runs in the tests
  std::uint32_t parent = 0;         // the root when 0
  bool of_this_process = false;     // _NET_WM_PID is this process's id
  std::vector<std::string> states;  // _NET_WM_STATE atoms
  bool mapped = true;
  bool alpha = false;  // depth 32 with an alpha channel; `colour` is then 0xAARRGGBB, premultiplied
  // Its bounding shape (X Shape extension), in window pixels; none when empty.
  std::vector<xcb_rectangle_t> shape;

  static WindowOptions at(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h,
                       std::uint32_t colour = 0xff0000) {
    WindowOptions s;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.colour = colour;
    return s;
  }
  // Placed by the window manager (were one running), not bypassing it.
  WindowOptions& managed() {
    override_redirect = false;
    return *this;
  }
  WindowOptions& inside(std::uint32_t window) {
    parent = window;
    return *this;
  }
  WindowOptions& ours() {
    of_this_process = true;
    return *this;
  }
  WindowOptions& state(std::string name) {
    states.push_back(std::move(name));
    return *this;
  }
  WindowOptions& hidden() {
    mapped = false;
    return *this;
  }
  WindowOptions& with_alpha() {
    alpha = true;
    return *this;
  }
  WindowOptions& shaped(std::vector<xcb_rectangle_t> rects) {
    shape = std::move(rects);
    return *this;
  }
};

class TestWindow {
 public:
  explicit TestWindow(const WindowOptions& options) {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    id_ = xcb_generate_id(conn_);
    const xcb_window_t parent = options.parent != 0 ? options.parent : screen->root;
    if (options.alpha) {
      const xcb_visualid_t visual = argb_visual(screen);
      const xcb_colormap_t colormap = xcb_generate_id(conn_);
      xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
      const std::uint32_t values[] = {options.colour, 0u, options.override_redirect ? 1u : 0u, colormap};
      xcb_create_window(conn_, 32, id_, parent, options.x, options.y, options.width, options.height, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    } else {
      const std::uint32_t values[] = {options.colour, options.override_redirect ? 1u : 0u};
      xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id_, parent, options.x, options.y, options.width, options.height, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    }
    if (options.of_this_process) {
      const auto pid = static_cast<std::uint32_t>(::getpid());
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (!options.states.empty()) {
      std::vector<xcb_atom_t> atoms;
      for (const std::string& s : options.states) atoms.push_back(atom(s));
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }
    if (!options.shape.empty()) {
      xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0,
                           static_cast<std::uint32_t>(options.shape.size()), options.shape.data());
    }
    if (options.mapped) xcb_map_window(conn_, id_);
    sync();
  }
  TestWindow(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h)
      : TestWindow(WindowOptions::at(x, y, w, h)) {}
  ~TestWindow() { xcb_disconnect(conn_); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  std::uint32_t id() const { return id_; }
  void move(std::int32_t x, std::int32_t y) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(conn_, id_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
  }
  void raise() {
    const std::uint32_t above = static_cast<std::uint32_t>(XCB_STACK_MODE_ABOVE);
    xcb_configure_window(conn_, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
  }
  void show(bool shown) {
    if (shown) {
      xcb_map_window(conn_, id_);
    } else {
      xcb_unmap_window(conn_, id_);
    }
    sync();
  }
  void destroy() {
    xcb_destroy_window(conn_, id_);
    sync();
  }
  // Whether the window carries the property `name` (set by anyone).
  bool has_property(const std::string& name) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, id_, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool set = r != nullptr && r->type != XCB_ATOM_NONE;
    std::free(r);
    return set;
  }

 private:
  // A true-colour visual of depth 32 (alpha in the top byte).
  static xcb_visualid_t argb_visual(xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
      }
    }
    return screen->root_visual;
  }
  xcb_atom_t atom(const std::string& name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // A round trip: the server has done everything asked before it.
  void sync() {
    xcb_flush(conn_);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  xcb_connection_t* conn_ = nullptr;
  std::uint32_t id_ = 0;
};

// A cursor of one colour, 8 × 8 with its hot spot at (2, 3), set on the root
// window so that the pointer shows it anywhere on the desktop.
class SquareCursor {
 public:
  // `red` is the cursor's red channel (16 bits); the pointer moves to
  // (200, 150).
  explicit SquareCursor(std::uint16_t red) {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const xcb_pixmap_t bits = xcb_generate_id(conn_);
    xcb_create_pixmap(conn_, 1, bits, screen->root, 8, 8);
    const xcb_gcontext_t gc = xcb_generate_id(conn_);
    const std::uint32_t one = 1;
    xcb_create_gc(conn_, gc, bits, XCB_GC_FOREGROUND, &one);
    const xcb_rectangle_t all{0, 0, 8, 8};
    xcb_poly_fill_rectangle(conn_, bits, gc, 1, &all);
    const xcb_cursor_t cursor = xcb_generate_id(conn_);
    xcb_create_cursor(conn_, cursor, bits, bits, red, 0, 0, 0, 0, 0, 2, 3);
    xcb_change_window_attributes(conn_, screen->root, XCB_CW_CURSOR, &cursor);
    xcb_warp_pointer(conn_, XCB_NONE, screen->root, 0, 0, 0, 0, 200, 150);
    xcb_flush(conn_);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }
  ~SquareCursor() { xcb_disconnect(conn_); }

 private:
  xcb_connection_t* conn_ = nullptr;
};

}  // namespace palvoro::test
