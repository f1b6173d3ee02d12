// The clipboard's owner window against a private Xvfb, asked by a second X
// client the way a file manager asks it.

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "platform/src/clipboard/clipboard.h"
#include "platform/src/lifetime.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// Another program on the display that reads the clipboard as text.
class Reader {
 public:
  Reader() : c_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard_ = atom("CLIPBOARD");
    utf8_ = atom("UTF8_STRING");
    property_ = atom("PV_CLIPBOARD_TEST");
  }
  ~Reader() { xcb_disconnect(c_); }

  xcb_window_t owner() {
    std::unique_ptr<xcb_get_selection_owner_reply_t, Free> r(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    return r ? r->owner : XCB_NONE;
  }

  // The clipboard's text, nothing when no one offers it; fails the test
  // when no answer comes at all.
  std::optional<std::string> text() {
    xcb_convert_selection(c_, window_, clipboard_, utf8_, property_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    for (;;) {
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        std::unique_ptr<xcb_generic_event_t, Free> event(e);
        if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        if (n->property == XCB_NONE) return std::nullopt;
        std::unique_ptr<xcb_get_property_reply_t, Free> p(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
        if (!p) return std::nullopt;
        return std::string(static_cast<const char*>(xcb_get_property_value(p.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(p.get())));
      }
      if (::poll(&fd, 1, 20000) <= 0) {
        ADD_FAILURE() << "the clipboard's owner never answered";
        return std::nullopt;
      }
    }
  }

 private:
  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, Free> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_NONE;
  }

  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, utf8_ = 0, property_ = 0;
};

TEST(X11Clipboard, ThePlatformShutsDownWhileItOwnsTheClipboard) {
  auto server = testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();

  const std::vector<std::filesystem::path> files = {"/tmp/a b.mp4", "/tmp/c.gif"};
  PV_ASSERT_OK(clipboard::set_file_list(files));
  Reader reader;
  EXPECT_NE(reader.owner(), XCB_NONE);
  EXPECT_EQ(reader.text(), std::optional<std::string>("/tmp/a b.mp4\n/tmp/c.gif"));

  // The owner's thread is joined and its window gone with its connection.
  shut_down();
  EXPECT_EQ(reader.owner(), XCB_NONE);
  EXPECT_EQ(reader.text(), std::nullopt);
  shut_down();  // nothing left to stop

  // The layer starts a new owner when asked again.
  PV_ASSERT_OK(clipboard::set_file_list(std::vector<std::filesystem::path>{"/tmp/d.png"}));
  EXPECT_EQ(reader.text(), std::optional<std::string>("/tmp/d.png"));
  shut_down();
}

}  // namespace
}  // namespace palvoro::platform
