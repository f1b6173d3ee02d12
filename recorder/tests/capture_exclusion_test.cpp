// The program's own windows kept out of captured pictures, on a private X
// display: marked windows leave their place to what lies beneath them, the
// passes over this process's windows follow the exclusion rules and undo
// their own marks, a window's picture ignores what lies on top of it, and
// stills leave the program's windows out and show the pointer when asked.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "base/testing/testing.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/screen_grabber.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/own_windows.h"
#include "recorder/src/stills.h"
#include "recorder/testing/test_window.h"

namespace palvoro {
namespace {

using platform::screen::is_excluded_from_capture;
using platform::screen::mark_excluded_from_capture;
using test::SquareCursor;
using test::TestWindow;
using test::WindowOptions;

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;

// The colour (0xRRGGBB) of a pixel of a packed BGRA picture.
std::uint32_t pixel(const std::vector<std::uint8_t>& bgra, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = bgra.data() + (std::size_t{y} * w + x) * 4;
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::size_t count_colour(const std::vector<std::uint8_t>& bgra, std::uint32_t colour) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    if ((std::uint32_t{bgra[i + 2]} << 16 | std::uint32_t{bgra[i + 1]} << 8 | bgra[i]) == colour) ++n;
  }
  return n;
}

// A desktop of one colour whose background picture is published the way
// desktops publish theirs (_XROOTPMAP_ID), so that it can be read back.
class ColouredDesktop {
 public:
  explicit ColouredDesktop(std::uint32_t colour) {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    root_ = screen->root;
    pixmap_ = xcb_generate_id(conn_);
    xcb_create_pixmap(conn_, screen->root_depth, pixmap_, root_, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(conn_);
    xcb_create_gc(conn_, gc, pixmap_, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(conn_, pixmap_, gc, 1, &all);
    xcb_free_gc(conn_, gc);
    xcb_change_window_attributes(conn_, root_, XCB_CW_BACK_PIXMAP, &pixmap_);
    xcb_clear_area(conn_, 0, root_, 0, 0, 0, 0);
    publish(true);
  }
  ~ColouredDesktop() { xcb_disconnect(conn_); }

  // Publishes the background picture, or takes it back.
  void publish(bool on) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, 13, "_XROOTPMAP_ID"), nullptr);
    const xcb_atom_t atom = r->atom;
    std::free(r);
    if (on) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap_);
    } else {
      xcb_delete_property(conn_, root_, atom);
    }
    xcb_flush(conn_);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_pixmap_t pixmap_ = 0;
};

class CaptureExclusionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start(320, 240);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }

  std::vector<std::uint8_t> grab_desktop(bool* composed = nullptr) {
    auto grabber = platform::screen::ScreenGrabber::open();
    EXPECT_TRUE(grabber) << grabber.error().to_string();
    std::vector<std::uint8_t> out;
    if (!grabber) return out;
    Status grabbed = (*grabber)->grab(display::PixelRect{0, 0, 320, 240}, out);
    EXPECT_TRUE(grabbed) << grabbed.error().to_string();
    if (composed != nullptr) *composed = (*grabber)->last_grab_composed();
    return out;
  }

  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(CaptureExclusionTest, AMarkedWindowShowsWhatLiesBeneathIt) {
  ColouredDesktop desktop(kBlue);
  TestWindow unmarked(WindowOptions::at(20, 20, 100, 80, kRed));
  TestWindow marked(WindowOptions::at(70, 50, 100, 80, kGreen));  // on top, overlapping the red one
  PV_ASSERT_OK(mark_excluded_from_capture(marked.id()));
  EXPECT_TRUE(is_excluded_from_capture(marked.id()));
  EXPECT_FALSE(is_excluded_from_capture(unmarked.id()));

  struct Spot {
    std::uint32_t x, y, colour;
  };
  bool composed = false;
  std::vector<std::uint8_t> frame = grab_desktop(&composed);
  ASSERT_EQ(frame.size(), 320u * 240 * 4);
  EXPECT_TRUE(composed);
  EXPECT_EQ(count_colour(frame, kGreen), 0u);
  for (const Spot& s : {Spot{30, 30, kRed},      // the unmarked window alone
                        Spot{90, 70, kRed},      // under the marked window: the window beneath
                        Spot{150, 110, kBlue},   // under the marked window: the desktop
                        Spot{300, 220, kBlue}}) {
    EXPECT_EQ(pixel(frame, 320, s.x, s.y), s.colour) << s.x << "," << s.y;
  }
  // Without a published background picture, the root window's own
  // background.
  desktop.publish(false);
  frame = grab_desktop();
  EXPECT_EQ(pixel(frame, 320, 150, 110), kBlue);
  EXPECT_EQ(pixel(frame, 320, 90, 70), kRed);

  // The mark taken off: the window shows again, through the plain grab.
  PV_ASSERT_OK(mark_excluded_from_capture(marked.id(), false));
  frame = grab_desktop(&composed);
  EXPECT_FALSE(composed);
  EXPECT_EQ(pixel(frame, 320, 90, 70), kGreen);
  EXPECT_EQ(pixel(frame, 320, 150, 110), kGreen);
}

TEST_F(CaptureExclusionTest, TheComposedPictureIsTheScreenWithoutTheMarkedWindow) {
  ColouredDesktop desktop(kBlue);
  TestWindow below(WindowOptions::at(10, 10, 120, 90, kRed));
  TestWindow translucent(WindowOptions::at(60, 60, 120, 90, 0x80800000).with_alpha());  // half red
  TestWindow marked(WindowOptions::at(40, 40, 200, 150, kGreen));
  TestWindow above(WindowOptions::at(150, 120, 60, 60, kYellow));
  PV_ASSERT_OK(mark_excluded_from_capture(marked.id()));
  bool composed = false;
  const std::vector<std::uint8_t> with_mark = grab_desktop(&composed);
  EXPECT_TRUE(composed);
  // What the screen shows with the marked window hidden, through the plain
  // grab.
  marked.show(false);
  const std::vector<std::uint8_t> without = grab_desktop(&composed);
  EXPECT_FALSE(composed);
  ASSERT_EQ(with_mark.size(), without.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < with_mark.size(); ++i) differing += with_mark[i] != without[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(pixel(without, 320, 100, 80), 0x800000u);  // the translucent window as the screen shows it
  EXPECT_EQ(pixel(without, 320, 160, 130), kYellow);
}

TEST_F(CaptureExclusionTest, AMarkOnTheClientInsideAFrameLeavesTheWholeFrameOut) {
  ColouredDesktop desktop(kBlue);
  // The frame a window manager would make, with the client window inside.
  TestWindow frame(WindowOptions::at(40, 40, 120, 100, kYellow).managed());
  TestWindow client(WindowOptions::at(10, 20, 100, 70, kGreen).managed().inside(frame.id()));
  PV_ASSERT_OK(mark_excluded_from_capture(client.id()));
  std::vector<std::uint8_t> shot = grab_desktop();
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(count_colour(shot, kGreen), 0u);
  EXPECT_EQ(count_colour(shot, kYellow), 0u);
  EXPECT_EQ(pixel(shot, 320, 45, 45), kBlue);
}

TEST_F(CaptureExclusionTest, AWindowsPictureIgnoresWhatLiesOnTopAndOffTheScreen) {
  TestWindow recorded(WindowOptions::at(20, 20, 100, 80, kRed));
  TestWindow on_top(WindowOptions::at(40, 40, 50, 50, kGreen));
  auto grabber = platform::screen::ScreenGrabber::open();
  PV_ASSERT_OK(grabber);
  std::vector<std::uint8_t> out;
  for (std::int16_t x : {20, -30}) {  // the second time partly off the left edge
    recorded.move(x, 20);
    on_top.raise();
    auto frame = (*grabber)->grab_window(recorded.id(), out);
    PV_ASSERT_OK(frame);
    ASSERT_TRUE(*frame);
    EXPECT_EQ(**frame, (display::PixelRect{x, 20, 100, 80}));
    ASSERT_EQ(out.size(), 100u * 80 * 4);
    EXPECT_EQ(count_colour(out, kRed), 100u * 80) << "at x " << x;
  }
  recorded.destroy();
  auto closed = (*grabber)->grab_window(recorded.id(), out);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind(), ErrorKind::NotFound);
}

TEST_F(CaptureExclusionTest, PassesFollowTheRulesAndUndoOnlyTheirOwnMarks) {
  TestWindow main_window(WindowOptions::at(0, 0, 50, 50).managed().ours());
  TestWindow panel(WindowOptions::at(60, 0, 50, 50).managed().ours().state("_NET_WM_STATE_ABOVE"));
  TestWindow popup(WindowOptions::at(120, 0, 50, 50).ours());  // bypasses the window manager
  TestWindow listed(WindowOptions::at(180, 0, 50, 50).managed().ours());
  TestWindow hidden(WindowOptions::at(0, 60, 50, 50).managed().ours().hidden());
  TestWindow foreign(WindowOptions::at(60, 60, 50, 50).managed());
  TestWindow marked_before(WindowOptions::at(120, 60, 50, 50).managed().ours());
  TestWindow unnamed(WindowOptions::at(180, 60, 50, 50));  // names no process
  PV_ASSERT_OK(mark_excluded_from_capture(marked_before.id()));

  const std::vector<platform::screen::OwnWindow> own = platform::screen::own_top_level_windows();
  std::map<std::uint32_t, platform::screen::OwnWindow> by_id;
  for (const auto& w : own) by_id[w.id] = w;
  EXPECT_EQ(by_id.size(), 6u);
  EXPECT_FALSE(by_id.count(foreign.id()));
  EXPECT_TRUE(by_id.at(panel.id()).floating);
  EXPECT_TRUE(by_id.at(popup.id()).floating);
  EXPECT_FALSE(by_id.at(main_window.id()).floating);
  EXPECT_TRUE(by_id.at(marked_before.id()).excluded);

  struct Case {
    const char* name;
    OwnWindowRules rules;
    std::vector<const TestWindow*> left_out;
  } cases[] = {
      {"own process, floating panels only", {{}, true, true}, {&panel, &popup}},
      {"listed windows only", {{listed.id(), unnamed.id()}, false, false}, {&listed, &unnamed}},
      {"listed and floating panels", {{listed.id()}, true, true}, {&panel, &popup, &listed}},
      {"every own window", {{}, true, false}, {&main_window, &panel, &popup, &listed, &hidden, &marked_before}},
  };
  const TestWindow* all[] = {&main_window, &panel, &popup, &listed, &hidden, &foreign, &unnamed};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      OwnWindowExclusion exclusion(c.rules);
      EXPECT_EQ(exclusion.keep_own_windows_out(), c.left_out.size());
      EXPECT_EQ(exclusion.keep_own_windows_out(), 0u);  // a second pass finds nothing new
      for (const TestWindow* w : all) {
        const bool wanted = std::find(c.left_out.begin(), c.left_out.end(), w) != c.left_out.end();
        EXPECT_EQ(is_excluded_from_capture(w->id()), wanted) << "window " << w->id();
      }
    }
    // Ended: its own marks are gone, the mark set before it stays.
    for (const TestWindow* w : all) EXPECT_FALSE(is_excluded_from_capture(w->id())) << "window " << w->id();
    EXPECT_TRUE(is_excluded_from_capture(marked_before.id()));
  }
}

TEST_F(CaptureExclusionTest, AWindowOpenedLaterIsLeftOutByTheNextPass) {
  OwnWindowExclusion exclusion(OwnWindowRules{{}, true, false});
  exclusion.keep_own_windows_out();
  TestWindow toast(WindowOptions::at(0, 0, 40, 40, kGreen).ours());
  const auto now = OwnWindowExclusion::Clock::now();
  exclusion.refresh(now);  // less than a second since the last pass
  EXPECT_FALSE(is_excluded_from_capture(toast.id()));
  exclusion.refresh(now + std::chrono::seconds(1));
  EXPECT_TRUE(is_excluded_from_capture(toast.id()));
  toast.destroy();
  exclusion.restore_own_windows();  // a window gone meanwhile is skipped
}

TEST_F(CaptureExclusionTest, StillsLeaveTheProgramsWindowsOutWhenAsked) {
  ColouredDesktop desktop(kBlue);
  TestWindow ours(WindowOptions::at(100, 100, 60, 40, kGreen).managed().ours());
  const GrabDisplay whole{display::PixelRect{0, 0, 320, 240}, std::nullopt};
  struct Case {
    bool keep_own_windows;
    std::uint32_t colour;
  } cases[] = {{true, kGreen}, {false, kBlue}};
  for (const Case& c : cases) {
    auto picture = grab_frame(whole, false, c.keep_own_windows);
    PV_ASSERT_OK(picture);
    EXPECT_EQ(pixel(picture->bgra, 320, 120, 120), c.colour) << "keeping own windows: " << c.keep_own_windows;
    // The grab's own marks are gone afterwards.
    EXPECT_FALSE(is_excluded_from_capture(ours.id()));
  }
}

TEST_F(CaptureExclusionTest, StillsShowThePointerAtItsHotSpotWhenAsked) {
  ColouredDesktop desktop(kBlue);
  SquareCursor cursor(0xffff);  // red, the pointer at (200, 150)
  const GrabDisplay area{display::PixelRect{0, 0, 320, 240}, CaptureArea{100, 100, 150, 100}};
  auto without = grab_frame(area, false, true);
  PV_ASSERT_OK(without);
  EXPECT_EQ(count_colour(without->bgra, kRed), 0u);

  auto with = grab_frame(area, true, true);
  PV_ASSERT_OK(with);
  ASSERT_EQ(with->width, 150u);
  // The square covers (198, 147) to (205, 154) on the desktop, (98, 47) on in
  // the area's picture.
  EXPECT_EQ(count_colour(with->bgra, kRed), 64u);
  EXPECT_EQ(pixel(with->bgra, 150, 98, 47), kRed);
  EXPECT_EQ(pixel(with->bgra, 150, 105, 54), kRed);
  EXPECT_EQ(pixel(with->bgra, 150, 97, 47), kBlue);
  EXPECT_EQ(pixel(with->bgra, 150, 106, 54), kBlue);
}

// A desktop background set on the root window the way xsetroot (a colour, a
// small pattern) or a wallpaper program (a picture of the screen's size, set
// and published under `property`) sets it; the plain black root again when
// it goes.
class TestDesktop {
 public:
  enum class Kind { colour, pattern, picture };
  static constexpr std::uint32_t kColour = 0x336699, kOther = 0x993366;

  explicit TestDesktop(Kind kind, const char* property = "_XROOTPMAP_ID") {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    root_ = screen->root;
    if (kind == Kind::colour) {
      xcb_change_window_attributes(conn_, root_, XCB_CW_BACK_PIXEL, &kColour);
    } else {
      const bool pattern = kind == Kind::pattern;
      const std::uint16_t w = pattern ? 8 : screen->width_in_pixels, h = pattern ? 8 : screen->height_in_pixels;
      const xcb_pixmap_t pixmap = xcb_generate_id(conn_);
      xcb_create_pixmap(conn_, screen->root_depth, pixmap, root_, w, h);
      const xcb_gcontext_t gc = xcb_generate_id(conn_);
      xcb_create_gc(conn_, gc, pixmap, 0, nullptr);
      // A checker of 4 × 4 squares, or stripes 20 pixels wide in colours of
      // their own.
      for (std::uint16_t x = 0; x < w; x += pattern ? 4 : 20) {
        for (std::uint16_t y = 0; y < h; y += pattern ? 4 : h) {
          const std::uint32_t colour = pattern ? (((x + y) / 4) % 2 ? kOther : kColour) : (x * 0x010305u) & 0xffffff;
          xcb_change_gc(conn_, gc, XCB_GC_FOREGROUND, &colour);
          const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                  static_cast<std::uint16_t>(pattern ? 4 : 20), static_cast<std::uint16_t>(pattern ? 4 : h)};
          xcb_poly_fill_rectangle(conn_, pixmap, gc, 1, &r);
        }
      }
      xcb_free_gc(conn_, gc);
      xcb_change_window_attributes(conn_, root_, XCB_CW_BACK_PIXMAP, &pixmap);
      if (!pattern) {
        property_ = atom(property);
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, property_, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
      }
    }
    xcb_clear_area(conn_, 0, root_, 0, 0, 0, 0);
    sync();
  }
  ~TestDesktop() {
    if (property_ != XCB_ATOM_NONE) xcb_delete_property(conn_, root_, property_);
    const std::uint32_t black = 0;
    xcb_change_window_attributes(conn_, root_, XCB_CW_BACK_PIXEL, &black);
    xcb_clear_area(conn_, 0, root_, 0, 0, 0, 0);
    sync();
    xcb_disconnect(conn_);
  }
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr);
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }
  void sync() {
    xcb_flush(conn_);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t property_ = XCB_ATOM_NONE;
};

// What the screen shows, read straight from the root window (no window is
// left out), once `done` holds of it: a compositing manager repaints the
// screen a moment after a change. The last picture either way.
template <class Done>
std::vector<std::uint8_t> screen_once(Done done) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::vector<std::uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    xcb_get_image_reply_t* img =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 320, 240, ~0u), nullptr);
    out.clear();
    if (img != nullptr) {
      const std::uint8_t* d = xcb_get_image_data(img);
      out.assign(d, d + xcb_get_image_data_length(img));
      std::free(img);
    }
    if (out.size() == 320u * 240 * 4 && done(out)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  xcb_disconnect(c);
  return out;
}

std::size_t differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 3) != 0;
  return n;
}

TEST_F(CaptureExclusionTest, UnderAMarkedWindowTheBareDesktopIsWhatTheScreenShowsThere) {
  struct Case {
    const char* name;
    TestDesktop::Kind kind;
    const char* property;
  } cases[] = {
      {"a plain colour", TestDesktop::Kind::colour, ""},
      {"a pattern of the root window's own", TestDesktop::Kind::pattern, ""},
      {"a published picture", TestDesktop::Kind::picture, "_XROOTPMAP_ID"},
      {"a picture published under the older name", TestDesktop::Kind::picture, "ESETROOT_PMAP_ID"},
  };
  for (const bool compositor : {false, true}) {
    if (compositor) PV_ASSERT_OK(server_->start_compositor());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (compositor ? ", with xcompmgr" : ", without a compositing manager"));
      TestDesktop desktop(c.kind, c.property);
      TestWindow beneath(WindowOptions::at(40, 40, 100, 80, kRed));
      TestWindow marked(WindowOptions::at(90, 60, 160, 120, kGreen));
      PV_ASSERT_OK(mark_excluded_from_capture(marked.id()));
      // The screen shows the marked window and the desktop as it should be
      // (a compositing manager without a picture it reads paints its grey).
      const std::uint32_t stripe = 300 * 0x010305u & 0xffffff;
      const bool picture_painted = !compositor || std::string(c.property) == "_XROOTPMAP_ID";
      const std::uint32_t bare = c.kind == TestDesktop::Kind::picture && picture_painted ? stripe
                                 : compositor                                           ? 0x808080u
                                                                                        : TestDesktop::kColour;
      screen_once([&](const std::vector<std::uint8_t>& f) {
        return count_colour(f, kGreen) > 0 && pixel(f, 320, 300, 230) == bare;
      });
      // One grabber keeps composing meanwhile, as a recording does while a
      // still is taken: what it made for itself shows in nobody's picture.
      auto recording = platform::screen::ScreenGrabber::open();
      PV_ASSERT_OK(recording);
      auto still = platform::screen::ScreenGrabber::open();
      PV_ASSERT_OK(still);
      std::vector<std::uint8_t> composed, other;
      PV_ASSERT_OK((*recording)->grab(display::PixelRect{0, 0, 320, 240}, composed));
      EXPECT_TRUE((*recording)->last_grab_composed());
      PV_ASSERT_OK((*still)->grab(display::PixelRect{0, 0, 320, 240}, other));
      EXPECT_EQ(count_colour(composed, kGreen), 0u);

      // What the screen shows once the marked window is hidden.
      marked.show(false);
      const std::vector<std::uint8_t> without =
          screen_once([&](const std::vector<std::uint8_t>& f) { return count_colour(f, kGreen) == 0; });
      EXPECT_EQ(pixel(without, 320, 300, 230), bare);
      EXPECT_EQ(differing_pixels(composed, without), 0u);
      EXPECT_EQ(differing_pixels(other, without), 0u);
      if (HasFailure()) return;
    }
  }
}

TEST_F(CaptureExclusionTest, ShapedWindowsCountOnlyWhereTheirShapeLies) {
  ColouredDesktop desktop(kBlue);
  // Another program's window shaped as a cross, partly under a marked frame
  // whose inside shows the red window through it untouched.
  TestWindow cross(WindowOptions::at(35, 90, 90, 90, kYellow).shaped({{30, 0, 30, 90}, {0, 30, 90, 30}}));
  TestWindow inside(WindowOptions::at(130, 90, 100, 60, kRed));
  TestWindow frame(WindowOptions::at(60, 50, 220, 140, kGreen)
                       .shaped({{0, 0, 220, 10}, {0, 130, 220, 10}, {0, 10, 10, 120}, {210, 10, 10, 120}}));
  PV_ASSERT_OK(mark_excluded_from_capture(frame.id()));
  auto grabber = platform::screen::ScreenGrabber::open();
  PV_ASSERT_OK(grabber);
  std::vector<std::uint8_t> with_mark;
  PV_ASSERT_OK((*grabber)->grab(display::PixelRect{0, 0, 320, 240}, with_mark));
  EXPECT_TRUE((*grabber)->last_grab_composed());
  EXPECT_EQ(count_colour(with_mark, kGreen), 0u);
  // The cross's corners are the desktop's, under the frame's left side as
  // elsewhere; its bar is its own.
  EXPECT_EQ(pixel(with_mark, 320, 40, 95), kBlue);
  EXPECT_EQ(pixel(with_mark, 320, 62, 100), kBlue);
  EXPECT_EQ(pixel(with_mark, 320, 67, 100), kYellow);
  EXPECT_EQ(pixel(with_mark, 320, 150, 100), kRed);
  frame.show(false);
  std::vector<std::uint8_t> without;
  PV_ASSERT_OK((*grabber)->grab(display::PixelRect{0, 0, 320, 240}, without));
  EXPECT_EQ(differing_pixels(with_mark, without), 0u);
}

}  // namespace
}  // namespace palvoro
