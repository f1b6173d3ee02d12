// The little application that the end-to-end test records: one window
// filling the screen, three plainly coloured buttons and a text field. It
// writes what it got, one line at a time, to the file named by its only
// argument: "ready" once the window is drawn, "click NAME" for each button
// pressed and "text ..." with the field's whole text after each key. Four
// more arguments X Y WIDTH HEIGHT place the window there instead of over
// the whole screen (asked of the window manager as the user's own place).
//
// Everything is drawn into one picture of our own (FreeType for the
// letters) and sent to the window, so the program needs no X fonts.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

struct Box {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Button {
  const char* name;
  Box box;
  Rgb fill;
};

// Saturated fills that nothing else on the screen uses, so that the test can
// find and measure each button in an exported frame.
const Button kButtons[] = {
    {"Open", {140, 190, 240, 110}, {214, 32, 32}},
    {"Save", {520, 190, 240, 110}, {24, 160, 48}},
    {"Share", {900, 190, 240, 110}, {32, 64, 214}},
};
const Box kField{290, 430, 700, 80};
const Rgb kBackground{236, 236, 232};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4) {}

  void fill(Box b, Rgb c) {
    for (int y = std::max(b.y, 0); y < std::min(b.y + b.h, h_); ++y) {
      for (int x = std::max(b.x, 0); x < std::min(b.x + b.w, w_); ++x) put(x, y, c, 255);
    }
  }

  // Blends one pixel with coverage `a` (0..255).
  void put(int x, int y, Rgb c, int a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = static_cast<std::uint8_t>((c.b * a + p[0] * (255 - a)) / 255);
    p[1] = static_cast<std::uint8_t>((c.g * a + p[1] * (255 - a)) / 255);
    p[2] = static_cast<std::uint8_t>((c.r * a + p[2] * (255 - a)) / 255);
    p[3] = 255;
  }

  int width() const { return w_; }
  int height() const { return h_; }
  const std::uint8_t* row(int y) const { return &px_[static_cast<std::size_t>(y) * w_ * 4]; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

class Letters {
 public:
  Letters() {
    if (FT_Init_FreeType(&lib_) != 0) return;
    FcInit();
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans:bold"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      if (FT_New_Face(lib_, reinterpret_cast<const char*>(file), 0, &face_) != 0) face_ = nullptr;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
  }
  ~Letters() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }

  // Width of a line of ASCII text at `size` pixels.
  int measure(const std::string& text, int size) {
    if (!face_) return 0;
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size));
    int w = 0;
    for (unsigned char ch : text) {
      if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face_->glyph->advance.x >> 6);
    }
    return w;
  }

  // Draws text with its baseline at `baseline`, starting at `x`.
  void draw(Canvas& c, const std::string& text, int x, int baseline, int size, Rgb colour) {
    if (!face_) return;
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size));
    for (unsigned char ch : text) {
      if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      for (unsigned r = 0; r < g->bitmap.rows; ++r) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          const int a = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + col];
          if (a)
            c.put(x + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(r), colour,
                  a);
        }
      }
      x += static_cast<int>(g->advance.x >> 6);
    }
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

void paint(Canvas& c, Letters& letters, const std::string& text) {
  c.fill({0, 0, c.width(), c.height()}, kBackground);
  letters.draw(c, "Palvoro test application", 140, 120, 34, {40, 40, 48});
  for (const Button& b : kButtons) {
    c.fill(b.box, b.fill);
    const int w = letters.measure(b.name, 36);
    letters.draw(c, b.name, b.box.x + (b.box.w - w) / 2, b.box.y + b.box.h / 2 + 13, 36, {255, 255, 255});
  }
  c.fill({kField.x - 3, kField.y - 3, kField.w + 6, kField.h + 6}, {90, 90, 96});
  c.fill(kField, {255, 255, 255});
  letters.draw(c, text, kField.x + 20, kField.y + kField.h / 2 + 13, 36, {20, 20, 24});
}

// Sends the picture in bands that stay under the server's request limit.
void show(xcb_connection_t* conn, xcb_window_t win, xcb_gcontext_t gc, const Canvas& c) {
  const std::uint32_t max_bytes = xcb_get_maximum_request_length(conn) * 4u - 64u;
  const int band = std::max(1, static_cast<int>(max_bytes / (static_cast<std::uint32_t>(c.width()) * 4u)));
  for (int y = 0; y < c.height(); y += band) {
    const int rows = std::min(band, c.height() - y);
    xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, win, gc, static_cast<std::uint16_t>(c.width()),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 24,
                  static_cast<std::uint32_t>(c.width() * rows * 4), c.row(y));
  }
  xcb_flush(conn);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: %s LOG-FILE [X Y WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (!log) {
    std::perror(argv[1]);
    return 1;
  }
  std::setvbuf(log, nullptr, _IOLBF, 0);

  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn)) {
    std::fprintf(stderr, "demo-window: cannot open the display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;
  if (screen->root_depth != 24) {
    std::fprintf(stderr, "demo-window: the screen must have depth 24\n");
    return 1;
  }

  const xcb_window_t win = xcb_generate_id(conn);
  const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                                           XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  int x = 0, y = 0, w = screen->width_in_pixels, h = screen->height_in_pixels;
  if (argc == 6) {
    x = std::atoi(argv[2]);
    y = std::atoi(argv[3]);
    w = std::clamp(std::atoi(argv[4]), 64, 8192);
    h = std::clamp(std::atoi(argv[5]), 64, 8192);
  }
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, win, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  if (argc == 6) {
    // WM_NORMAL_HINTS with the user's position and size.
    std::uint32_t hints[18] = {};
    hints[0] = 1u | 2u;
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = static_cast<std::uint32_t>(w);
    hints[4] = static_cast<std::uint32_t>(h);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
  }
  const char title[] = "Palvoro test application";
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
  // The class names the program, as a desktop names a window's application.
  static constexpr char klass[] = "palvoro_demo_window\0palvoro_demo_window";
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof klass, klass);
  // The process behind the window, by which a desktop names its program.
  static constexpr char pid_name[] = "_NET_WM_PID";
  if (xcb_intern_atom_reply_t* a =
          xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof pid_name - 1, pid_name), nullptr)) {
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, a->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(a);
  }
  const xcb_gcontext_t gc = xcb_generate_id(conn);
  xcb_create_gc(conn, gc, win, 0, nullptr);
  xcb_map_window(conn, win);
  xcb_flush(conn);

  // Keys become text through the server's own keyboard map.
  xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  if (xkb && xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
    keymap = xkb_x11_keymap_new_from_device(xkb, conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) state = xkb_x11_state_new_from_device(keymap, conn, device);
  }

  Canvas canvas(w, h);
  Letters letters;
  std::string text;
  bool ready = false;
  paint(canvas, letters, text);

  while (xcb_generic_event_t* ev = xcb_wait_for_event(conn)) {
    switch (ev->response_type & 0x7f) {
      case XCB_EXPOSE: {
        if (reinterpret_cast<xcb_expose_event_t*>(ev)->count == 0) {
          show(conn, win, gc, canvas);
          if (!ready) {
            // Typing goes to this window even while the pointer is elsewhere.
            xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, win, XCB_CURRENT_TIME);
            // The round trip makes sure the picture is on the screen first.
            std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
            std::fprintf(log, "ready\n");
            ready = true;
          }
        }
        break;
      }
      case XCB_BUTTON_PRESS: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
        for (const Button& b : kButtons) {
          if (e->detail == 1 && b.box.contains(e->event_x, e->event_y)) std::fprintf(log, "click %s\n", b.name);
        }
        break;
      }
      case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (!state) break;
        // Shift and the other modifiers as the server had them at the press.
        xkb_state_update_mask(state, e->state & 0xff, 0, 0, 0, 0, 0);
        char buf[16] = {};
        xkb_state_key_get_utf8(state, e->detail, buf, sizeof buf);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, e->detail);
        if (sym == XKB_KEY_BackSpace) {
          if (!text.empty()) text.pop_back();
        } else if (buf[0] >= 0x20 && buf[0] < 0x7f) {
          text += buf;
        }
        paint(canvas, letters, text);
        show(conn, win, gc, canvas);
        std::fprintf(log, "text %s\n", text.c_str());
        break;
      }
      default:
        break;
    }
    std::free(ev);
  }
  if (state) xkb_state_unref(state);
  if (keymap) xkb_keymap_unref(keymap);
  if (xkb) xkb_context_unref(xkb);
  xcb_disconnect(conn);
  std::fclose(log);
  return 0;
}
