/*
 * Serves the X input method protocol from a private connection and thread. The constructor finds
 * the key for "a", makes a window for the server, opens it and starts the loop, which feeds X
 * events to imdkit; that calls `answer`, which commits the word or forwards the key. Atomics carry
 * what was seen over to the test's thread. A failed connection or open leaves `opened()` false and
 * no thread running.
 */
#include "platform/testing/tiny_input_method.h"

#include <poll.h>
#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imdkit.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace palvoro::platform::testing {

// The two lists handed to imdkit point into the vectors here, so neither vector may grow once the
// constructor has filled them in.
struct TinyInputMethod::State {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_keycode_t a_key = 0;
  std::vector<std::uint32_t> styles{XCB_IM_PreeditNothing | XCB_IM_StatusNothing};
  xcb_im_styles_t style_list{};
  std::vector<char*> encoding_names{const_cast<char*>("COMPOUND_TEXT")};
  xcb_im_encodings_t encodings{};
  xcb_im_trigger_keys_t no_keys{0, nullptr};
  xcb_im_t* im = nullptr;
  bool opened = false;
  std::atomic<bool> stop{false};
  std::atomic<bool> focused{false};
  std::atomic<int> handed_back{0};
  std::thread thread;

  // Looks at the first, unshifted symbol in each key's row: with `min_keycode` 8, row 30 gives
  // keycode 38. X keycodes start at 8, so 0 can mean none.
  xcb_keycode_t keycode_of(xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!r) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i)
      if (syms[i * r->keysyms_per_keycode] == sym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    std::free(r);
    return found;
  }

  void run() {
    while (!stop.load()) {
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      (void)::poll(&fd, 1, 20);
      // One read can queue several events, which `poll` would no longer report, so the queue is
      // emptied before waiting again.
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        xcb_im_filter_event(im, e);
        std::free(e);
      }
      xcb_flush(c);
    }
  }
};

namespace {

void answer(xcb_im_t* im, xcb_im_client_t*, xcb_im_input_context_t* ic, const xcb_im_packet_header_fr_t* hdr, void*,
            void* arg, void* user) {
  auto* s = static_cast<TinyInputMethod::State*>(user);
  if (hdr->major_opcode == XCB_XIM_SET_IC_FOCUS) s->focused.store(true);
  if (hdr->major_opcode != XCB_XIM_FORWARD_EVENT) return;
  auto* key = static_cast<xcb_key_press_event_t*>(arg);
  // The mask drops the bit X sets on sent events, so 0x82 still counts as press 2. A forwarded
  // release of "a" is handed back and counted.
  if ((key->response_type & 0x7F) == XCB_KEY_PRESS && key->detail == s->a_key) {
    std::size_t length = 0;
    char* text = xcb_utf8_to_compound_text(TinyInputMethod::kWord, std::strlen(TinyInputMethod::kWord), &length);
    xcb_im_commit_string(im, ic, XCB_XIM_LOOKUP_CHARS, text, static_cast<std::uint32_t>(length), 0);
    std::free(text);
    return;
  }
  s->handed_back.fetch_add(1);
  xcb_im_forward_event(im, ic, key);
}

}  // namespace

TinyInputMethod::TinyInputMethod() : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(s.c)) return;
  xcb_compound_text_init();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(s.c)).data;
  s.a_key = s.keycode_of('a');
  s.window = xcb_generate_id(s.c);
  xcb_create_window(s.c, XCB_COPY_FROM_PARENT, s.window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  s.style_list = {static_cast<std::uint32_t>(s.styles.size()), s.styles.data()};
  s.encodings = {static_cast<unsigned short>(s.encoding_names.size()), s.encoding_names.data()};
  s.im = xcb_im_create(s.c, 0, s.window, kName, XCB_IM_ALL_LOCALES, &s.style_list, &s.no_keys, &s.no_keys,
                       &s.encodings, 0, answer, &s);
  s.opened = s.im && xcb_im_open_im(s.im);
  xcb_flush(s.c);
  if (s.opened) s.thread = std::thread([&s] { s.run(); });
}

TinyInputMethod::~TinyInputMethod() { stop(); }

void TinyInputMethod::stop() {
  State& s = *s_;
  // The loop sees the flag once its 20 ms wait ends. The join comes before the teardown because
  // the thread uses `im` and `c`; nulling both lets the destructor call this again.
  s.stop.store(true);
  if (s.thread.joinable()) s.thread.join();
  if (s.im) {
    xcb_im_close_im(s.im);
    xcb_im_destroy(s.im);
    s.im = nullptr;
  }
  if (s.c) {
    xcb_disconnect(s.c);
    s.c = nullptr;
  }
}

bool TinyInputMethod::opened() const { return s_->opened; }
bool TinyInputMethod::focused() const { return s_->focused.load(); }
int TinyInputMethod::handed_back() const { return s_->handed_back.load(); }

}  // namespace palvoro::platform::testing
