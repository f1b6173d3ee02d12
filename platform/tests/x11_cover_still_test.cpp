// A panel that covers the display draws over a still of what lies beneath
// it when no compositing manager blends it (the picker's dimmed desktop).
// Shown where a panel of ours was unmapped a moment ago (the question a
// link asked, answered by Record), its still shows the windows there as
// they draw that place again, not the hole the server leaves until they
// have: an empty dark box that stayed for as long as the cover was up. Over
// the bare desktop it shows at once. On a private Xvfb.

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/src/panels/ignored_events.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {
namespace cover_still {

constexpr std::uint32_t kDark = 0x202428, kGreen = 0x30c050, kDesktop = 0x3a6ea5;

// Handles the panels' events until `done` holds, waiting on the panel
// connection (10 s at most).
template <class F>
bool dispatch_until(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{panels::connection_fd(), POLLIN, 0};
    (void)::poll(&p, 1, 100);
    panels::dispatch_pending();
  }
  return true;
}

// Another program's window: a dark background the server paints, and a
// green the program draws whenever it is told to (an expose).
class OtherProgram {
 public:
  OtherProgram(const std::string& display, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h)
      : w_(w), h_(h) {
    c_ = xcb_connect(display.c_str(), nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = s->root;
    const std::uint32_t root_colour = kDesktop;
    xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &root_colour);
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    id_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {kDark, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, root_, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    gc_ = xcb_generate_id(c_);
    const std::uint32_t green = kGreen;
    xcb_create_gc(c_, gc_, id_, XCB_GC_FOREGROUND, &green);
    xcb_map_window(c_, id_);
    draw_on_expose();
  }
  ~OtherProgram() { xcb_disconnect(c_); }

  // Waits for the next expose and draws the window again.
  void draw_on_expose() {
    xcb_flush(c_);
    while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
      const bool expose = (e->response_type & 0x7f) == XCB_EXPOSE;
      std::free(e);
      if (expose) break;
    }
    const xcb_rectangle_t all{0, 0, w_, h_};
    xcb_poly_fill_rectangle(c_, id_, gc_, 1, &all);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  // The colour the screen shows at a point (0xRRGGBB).
  std::uint32_t screen_at(std::int16_t x, std::int16_t y) {
    xcb_get_image_reply_t* img =
        xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, 1, 1, ~0u), nullptr);
    if (!img) return 0xffffffffu;
    const std::uint8_t* p = xcb_get_image_data(img);
    const std::uint32_t colour = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    std::free(img);
    return colour;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0, id_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::uint16_t w_, h_;
};

std::unique_ptr<panels::Window> panel(panels::WindowEvents& events, const panels::WindowOptions& options,
                                      std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                                      std::uint8_t fill) {
  auto made = panels::Window::create(options, &events);
  EXPECT_TRUE(made) << made.error().to_string();
  if (!made) return nullptr;
  (*made)->set_geometry(x, y, w, h);
  const std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, fill);
  (*made)->present(pixels.data(), w, h);
  return std::move(*made);
}

TEST(CoverStill, ShowsTheWindowsBeneathAPanelJustUnmappedAsTheyDrawAgain) {
  auto server = testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  OtherProgram other((*server)->display(), 100, 100, 300, 200);
  ASSERT_EQ(other.screen_at(200, 150), kGreen);
  panels::IgnoredEvents question_events, cover_events, notice_events;
  panels::WindowOptions cover_options;
  cover_options.covers_display = true;

  // Over the bare desktop the server painted the place itself: the cover
  // does not wait.
  auto notice = panel(notice_events, {}, 450, 320, 150, 100, 255);
  ASSERT_TRUE(notice);
  notice->show();
  panels::sync();
  notice->hide();
  auto bare_cover = panel(cover_events, cover_options, 0, 0, 640, 480, 0);
  ASSERT_TRUE(bare_cover);
  bare_cover->show();
  panels::sync();
  EXPECT_TRUE(screen::window_mapped(bare_cover->id()));
  EXPECT_TRUE(dispatch_until([&] { return other.screen_at(500, 350) == kDesktop; }));
  bare_cover->hide();
  other.draw_on_expose();
  ASSERT_EQ(other.screen_at(200, 150), kGreen);

  // A question over the window, answered: where it was the screen shows the
  // window's background until the program draws there again.
  auto question = panel(question_events, {}, 150, 120, 200, 100, 255);
  ASSERT_TRUE(question);
  question->show();
  panels::sync();
  ASSERT_TRUE(screen::window_mapped(question->id()));
  question->hide();
  panels::sync();
  ASSERT_EQ(other.screen_at(200, 150), kDark);
  // The cover comes at once, fully clear over its still, and asks for the
  // keyboard; the program draws after it was asked for.
  cover_options.focusable = true;
  auto cover = panel(cover_events, cover_options, 0, 0, 640, 480, 0);
  ASSERT_TRUE(cover);
  cover->show();
  cover->activate();
  panels::sync();
  other.draw_on_expose();
  ASSERT_TRUE(dispatch_until([&] { return screen::window_mapped(cover->id()); }));
  EXPECT_TRUE(dispatch_until([&] { return other.screen_at(200, 150) == kGreen; }))
      << "the cover shows the hole the question left";
  EXPECT_EQ(other.screen_at(120, 110), kGreen);
  EXPECT_EQ(panels::focused_window(), cover->id()) << "the keyboard asked for while it waited was not given";
}

}  // namespace cover_still
}  // namespace
}  // namespace palvoro::platform
