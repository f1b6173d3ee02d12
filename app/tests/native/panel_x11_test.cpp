// Panels on a private X server with a window manager: their window
// properties, their absence from screen captures, their levels after other
// windows are raised, focus given back, and their shape with and without a
// compositing manager.

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "app/src/native/painter.h"
#include "base/src/log.h"
#include "app/src/native/panel.h"
#include "app/src/native/tooltip.h"
#include "app/tests/support/close_request.h"
#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "recording-format/src/input_events.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/screen_grabber.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro {
namespace {

using platform::testing::XvfbOptions;
using platform::testing::XvfbServer;

constexpr Colour kMagenta = 0xFFFF00FF;

// Paints its left half in one solid colour and leaves the right half clear.
class HalfView : public PanelView {
 public:
  explicit HalfView(Colour c) : colour(c) {}
  void draw(Frame& f) override {
    style::fill_round_rect(f.painter, {0, 0, f.body.width / 2, f.body.height}, 0, colour);
  }
  Colour colour;
};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

class PanelX11Test : public ::testing::Test {
 protected:
  void start(bool compositor) {
    XvfbOptions o = XvfbOptions::two_monitors();
    o.window_manager = true;
    o.compositor = compositor;
    auto server = XvfbServer::start(o);
    if (!server) GTEST_SKIP() << server.error().to_string();
    server_ = std::move(*server);
    c_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    panel::set_display_source(panel::system_display_source());
    panel::set_focus_source({[] { return platform::panels::focused_window(); },
                             [](std::uint32_t w) { platform::panels::focus_window(w); }});
  }

  void TearDown() override {
    panels_.clear();
    platform::panels::dispatch_pending();
    if (c_) xcb_disconnect(c_);
    server_.reset();
    panel::set_film_own_windows(false);
  }

  std::shared_ptr<Panel> make(const Rect& frame, std::int32_t level, bool focusable, Colour colour,
                              panel::CreateOptions options = {}) {
    auto canvas = canvas::create(frame, std::make_shared<HalfView>(colour));
    auto p = panel::create(frame, level, focusable, canvas, options);
    panels_.push_back(p);
    return p;
  }

  // Dispatches the panels' events until `done` holds (5 s at most).
  // Waits for what the server and its window manager do; the bound only
  // ends a test that would otherwise hang, so a loaded machine (the window
  // manager mapping a window seconds late) still passes.
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      platform::panels::dispatch_pending();
      xcb_aux_sync();
      if (done()) return true;
      pollfd p{platform::panels::connection_fd(), POLLIN, 0};
      int timeout = platform::panels::next_timeout_ms();
      poll(&p, p.fd >= 0 ? 1 : 0, timeout < 0 || timeout > 20 ? 20 : timeout);
    }
    return done();
  }

  // Both connections' requests handled by the server.
  void xcb_aux_sync() {
    platform::panels::sync();
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  // Top-level windows, bottom first.
  std::vector<xcb_window_t> stacking() {
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &std::free);
    if (!t) return {};
    auto* kids = xcb_query_tree_children(t.get());
    return {kids, kids + xcb_query_tree_children_length(t.get())};
  }

  // Another program's window: framed by the window manager, or left to
  // itself (`unmanaged`), mapped.
  xcb_window_t other_window(bool unmanaged = false) {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const std::uint32_t values[] = {s->white_pixel, unmanaged ? 1u : 0u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 100, 100, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
  }

  // The X server's time now: that of a property change of a window of the
  // test's own.
  xcb_timestamp_t server_time() { return close_request::detail::server_time(c_, root_); }

  // Shows a managed panel with the keyboard and waits until the window
  // manager has heard its request to be the active window and the panel
  // has the keyboard, on screen: the request's time (none when it never
  // came), and the server's time just before the show.
  struct AskedForward {
    std::optional<xcb_timestamp_t> at;
    xcb_timestamp_t before = 0;
  };
  AskedForward show_asking_forward(const std::shared_ptr<Panel>& p) {
    Reply<xcb_intern_atom_reply_t> active(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr), &std::free);
    const std::uint32_t root_events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &root_events);
    AskedForward asked;
    asked.before = server_time();
    panel::show(p, true);
    (void)pump_until([&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (active && (e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == active->atom &&
            m->window == p->window)
          asked.at = m->data.data32[1];
        std::free(e);
      }
      return asked.at && panel::is_foreground(p) && viewable(p->window);
    });
    return asked;
  }

  bool viewable(xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  std::size_t frame_of(xcb_window_t client, const std::vector<xcb_window_t>& order) {
    // The window manager's frame is the top-level ancestor of the client.
    xcb_window_t w = client;
    for (;;) {
      Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr), &std::free);
      if (!t || t->parent == root_ || t->parent == XCB_WINDOW_NONE) break;
      w = t->parent;
    }
    return std::find(order.begin(), order.end(), w) - order.begin();
  }

  std::vector<std::uint8_t> root_pixels(std::uint32_t& w, std::uint32_t& h) {
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    w = s->width_in_pixels;
    h = s->height_in_pixels;
    Reply<xcb_get_image_reply_t> img(
        xcb_get_image_reply(c_,
                            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, static_cast<std::uint16_t>(w),
                                          static_cast<std::uint16_t>(h), ~0u),
                            nullptr),
        &std::free);
    if (!img) return {};
    const std::uint8_t* d = xcb_get_image_data(img.get());
    return {d, d + xcb_get_image_data_length(img.get())};
  }

  static std::size_t count_magenta(const std::vector<std::uint8_t>& bgra) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
      if (bgra[i] == 255 && bgra[i + 1] == 0 && bgra[i + 2] == 255) ++n;
    }
    return n;
  }

  static void write_png(const std::string& name, const std::vector<std::uint8_t>& bgra, std::uint32_t w,
                        std::uint32_t h) {
    std::vector<std::uint8_t> rgba(bgra.size());
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
      rgba[i] = bgra[i + 2];
      rgba[i + 1] = bgra[i + 1];
      rgba[i + 2] = bgra[i];
      rgba[i + 3] = 255;
    }
    auto png = exporting::encode_png(rgba, w, h);
    if (!png) return;
    const auto dir = std::filesystem::temp_directory_path() / "palvoro-panel-tests";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  }

  std::unique_ptr<XvfbServer> server_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::vector<std::shared_ptr<Panel>> panels_;
};

TEST_F(PanelX11Test, PanelWindowsAreMarkedOverrideRedirectArgbWindows) {
  start(false);
  auto plain = make({100, 600, 300, 200}, 0, false, kMagenta, {.click_through = true});
  panel::set_film_own_windows(true);
  auto filmed = make({500, 600, 300, 200}, 1, true, kMagenta, {.name = "Palvoro countdown"});
  panel::set_film_own_windows(false);
  ASSERT_NE(plain->window, 0u);
  ASSERT_NE(filmed->window, 0u);
  panel::show(plain, false);
  xcb_aux_sync();

  for (xcb_window_t w : {plain->window, filmed->window}) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->override_redirect);
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->depth, 32);
    Reply<xcb_get_property_reply_t> cls(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    ASSERT_TRUE(cls);
    EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(cls.get())), 7), "palvoro");
  }
  Reply<xcb_get_property_reply_t> name(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, filmed->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                             nullptr),
      &std::free);
  ASSERT_TRUE(name);
  EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                        xcb_get_property_value_length(name.get())),
            "Palvoro countdown");

  EXPECT_TRUE(platform::screen::is_excluded_from_capture(plain->window));
  EXPECT_FALSE(platform::screen::is_excluded_from_capture(filmed->window)) << "made while filming own windows";

  // Click-through: an empty input shape.
  auto input_rects = [&](xcb_window_t w) {
    Reply<xcb_shape_get_rectangles_reply_t> r(
        xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, w, XCB_SHAPE_SK_INPUT), nullptr),
        &std::free);
    return r ? r->rectangles_len : -1;
  };
  EXPECT_EQ(input_rects(plain->window), 0);
  EXPECT_GT(input_rects(filmed->window), 0);
  panel::set_click_through(plain, false);
  xcb_aux_sync();
  EXPECT_GT(input_rects(plain->window), 0);
}

TEST_F(PanelX11Test, ACaptureWhileAPanelShowsHoldsNoneOfItsPixels) {
  start(false);
  // On the second monitor (x from 1920 points), half magenta.
  auto p = make({2100, 300, 400, 300}, 0, false, kMagenta);
  panel::show(p, false);
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> screen;
  ASSERT_TRUE(pump_until([&] {
    screen = root_pixels(w, h);
    return count_magenta(screen) > 0;
  })) << "the panel is on screen";
  EXPECT_EQ(count_magenta(screen), 200u * 300u);
  write_png("panel-on-screen.png", screen, w, h);

  auto grabber = platform::screen::ScreenGrabber::open();
  ASSERT_TRUE(grabber) << grabber.error().to_string();
  std::vector<std::uint8_t> captured;
  ASSERT_TRUE((*grabber)->grab({0, 0, w, h}, captured));
  write_png("panel-captured.png", captured, w, h);
  EXPECT_EQ(count_magenta(captured), 0u);
}

TEST_F(PanelX11Test, LevelsHoldAfterAnotherWindowIsRaised) {
  start(false);
  const xcb_window_t other = other_window();
  auto high = make({200, 500, 200, 100}, 2, false, kMagenta);
  auto low = make({250, 450, 200, 100}, 1, false, 0xFF00FF00);
  panel::show(high, false);
  panel::show(low, false);  // shown later, but the level-2 panel goes back above it
  auto ordered = [&] {
    const auto order = stacking();
    const auto at = [&](xcb_window_t x) { return std::find(order.begin(), order.end(), x) - order.begin(); };
    const auto f = frame_of(other, order);
    return f < order.size() && std::size_t(at(low->window)) > f && at(high->window) > at(low->window);
  };
  ASSERT_TRUE(pump_until(ordered));
  ASSERT_TRUE(server_->run({"xdotool", "windowraise", std::to_string(other)}));
  ASSERT_TRUE(pump_until([&] { return ordered(); }));
  // Raised by the test directly above every panel: put back again.
  const auto order = stacking();
  const std::uint32_t above[] = {static_cast<std::uint32_t>(order[frame_of(other, order)]), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c_, above[0], XCB_CONFIG_WINDOW_STACK_MODE, &above[1]);
  xcb_flush(c_);
  EXPECT_TRUE(pump_until(ordered));
}

// A panel another client destroys (a control bar killed mid-take) comes
// back under a new window, known to the panel by that id, drawn again and
// above the panels of lower levels.
TEST_F(PanelX11Test, APanelDestroyedByAnotherClientComesBackDrawnAndOnTop) {
  start(false);
  auto bar = make({200, 500, 200, 100}, 2, false, kMagenta);
  auto low = make({250, 450, 200, 100}, 1, false, 0xFF00FF00);
  panel::show(bar, false);
  panel::show(low, false);
  ASSERT_TRUE(pump_until([&] { return viewable(bar->window); }));
  const std::uint32_t first = bar->window;
  const std::uint64_t presents = bar->canvas->presents();
  xcb_destroy_window(c_, first);
  xcb_flush(c_);
  ASSERT_TRUE(pump_until([&] { return bar->window != first && viewable(bar->window); }));
  EXPECT_EQ(bar->canvas->window()->id(), bar->window);
  EXPECT_TRUE(panel::is_visible(bar));
  EXPECT_GT(bar->canvas->presents(), presents) << "drawn again on its new window";
  EXPECT_TRUE(pump_until([&] {
    const auto order = stacking();
    const auto at = [&](xcb_window_t x) { return std::find(order.begin(), order.end(), x) - order.begin(); };
    return at(bar->window) > at(low->window) && std::size_t(at(bar->window)) < order.size();
  }));
  // Its magenta is on the screen again.
  std::uint32_t w = 0, h = 0;
  EXPECT_TRUE(pump_until([&] { return count_magenta(root_pixels(w, h)) > 0; }));
}

TEST_F(PanelX11Test, AFocusablePanelGivesTheFocusBackWhenHidden) {
  start(false);
  const xcb_window_t other = other_window(true);
  ASSERT_TRUE(pump_until([&] { return viewable(other); }));
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
  xcb_aux_sync();
  ASSERT_EQ(platform::panels::focused_window(), other);

  auto bar = make({300, 300, 300, 80}, 2, true, kMagenta);
  auto cover = make({0, 0, 500, 500}, 0, false, 0x80000000);
  panel::show(cover, true);  // not focusable: never activated
  EXPECT_EQ(platform::panels::focused_window(), other);
  EXPECT_FALSE(cover->focus_return);

  panel::show(bar, true);
  EXPECT_TRUE(pump_until([&] { return panel::is_foreground(bar); }));
  EXPECT_EQ(bar->focus_return, other);
  panel::hide(bar);
  EXPECT_TRUE(pump_until([&] { return platform::panels::focused_window() == other; }));
  EXPECT_FALSE(bar->focus_return);
}

TEST_F(PanelX11Test, WithoutACompositorPanelsTakeTheShapeOfTheirPixels) {
  for (bool compositor : {false, true}) {
    SCOPED_TRACE(compositor ? "with xcompmgr" : "without a compositor");
    start(compositor);
    if (!server_) return;
    ASSERT_EQ(platform::panels::compositing(), compositor);
    auto p = make({200, 300, 400, 200}, 0, false, kMagenta);
    panel::set_shadow(p, true);
    panel::show(p, false);
    xcb_aux_sync();
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, p->window), nullptr),
                                      &std::free);
    ASSERT_TRUE(g);
    // The shadow's margin only where something blends it.
    EXPECT_EQ(g->width, compositor ? 400 + 52 : 400);
    Reply<xcb_shape_get_rectangles_reply_t> r(
        xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, p->window, XCB_SHAPE_SK_BOUNDING), nullptr),
        &std::free);
    ASSERT_TRUE(r);
    int widest = 0;
    for (auto it = xcb_shape_get_rectangles_rectangles_iterator(r.get()); it.rem > 0; xcb_rectangle_next(&it)) {
      widest = std::max<int>(widest, it.data->x + it.data->width);
    }
    // Cut to the solid left half, or the whole window.
    EXPECT_EQ(widest, compositor ? 400 + 52 : 200);
    std::uint32_t w = 0, h = 0;
    write_png(compositor ? "composited.png" : "shaped.png", root_pixels(w, h), w, h);
    TearDown();
    server_.reset();
    c_ = nullptr;
  }
}

// A focusable panel's view that keeps the keys and wheel steps it gets and
// offers a tooltip on its left part.
class KeysView : public PanelView {
 public:
  void draw(Frame& f) override {
    style::fill_round_rect(f.painter, f.body, 8, 0xFF303030);
    canvas::hit_zone(f, 1, {0, 0, 100, 60}, std::string("Pause the recording"));
  }
  bool on_key(const KeyEvent& e, ViewResponse&) override {
    keys.push_back(e);
    return true;
  }
  bool on_wheel(double, double, std::int32_t steps, ViewResponse&) override {
    wheel.push_back(steps);
    return true;
  }
  std::vector<KeyEvent> keys;
  std::vector<std::int32_t> wheel;
};

TEST_F(PanelX11Test, KeysAndTheWheelReachAFocusedPanelAndAltF4ClosesNothing) {
  start(true);
  const xcb_window_t other = other_window();  // a managed window that had the focus
  ASSERT_TRUE(pump_until([&] { return viewable(other); }));
  ASSERT_TRUE(server_->run({"timeout", "30", "xdotool", "windowactivate", "--sync", std::to_string(other)}));
  auto view = std::make_shared<KeysView>();
  auto canvas = canvas::create({0, 0, 300, 80}, view);
  auto p = panel::create({300, 300, 300, 80}, 2, true, canvas);
  panels_.push_back(p);
  panel::show(p, true);
  ASSERT_TRUE(pump_until([&] { return panel::is_foreground(p); }));

  // Typed through the server's keyboard as a person types (XTest). The
  // modifier keys come as keys of their own, typing nothing.
  const std::uint16_t left = *events::key_code_from_vk(0x25, true), f4 = *events::key_code_from_vk(0x73, false);
  auto typed = [&] {
    std::vector<std::string> out;
    for (const KeyEvent& k : view->keys) {
      if (!k.text.empty()) out.push_back(k.text + (k.shift ? "+shift" : ""));
      if (k.key == left) out.push_back("Left");
      if (k.key == f4) out.push_back(k.alt ? "Alt+F4" : "F4");
    }
    return out;
  };
  ASSERT_TRUE(server_->run({"xdotool", "key", "--clearmodifiers", "a", "shift+b", "Left", "Return"}));
  ASSERT_TRUE(pump_until([&] { return typed().size() >= 4; })) << view->keys.size() << " keys arrived";
  EXPECT_EQ(typed(), (std::vector<std::string>{"a", "B+shift", "Left", "\r"}));

  // Alt+F4 is the window manager's (it holds the chord): the panel stays,
  // and so does the window the person worked in before, which the window
  // manager must not take for the focused one. A key typed after it tells
  // that the chord has been handled.
  ASSERT_TRUE(server_->run({"xdotool", "key", "alt+F4", "x"}));
  ASSERT_TRUE(pump_until([&] { return !typed().empty() && typed().back() == "x"; }));
  xcb_aux_sync();
  platform::panels::dispatch_pending();
  EXPECT_TRUE(viewable(p->window));
  EXPECT_TRUE(panel::is_visible(p));
  EXPECT_TRUE(viewable(other));

  // Wheel steps over the panel: up is positive.
  const auto [x, y] = canvas->position();
  ASSERT_TRUE(server_->run({"xdotool", "mousemove", std::to_string(x + 150), std::to_string(y + 40), "click", "4",
                            "click", "5", "click", "5"}));
  ASSERT_TRUE(pump_until([&] { return view->wheel.size() >= 3; }));
  EXPECT_EQ(view->wheel, (std::vector<std::int32_t>{1, -1, -1}));
}

TEST_F(PanelX11Test, ATooltipShowsUnderARestingPointerAndGoesWhenItMoves) {
  start(true);
  auto view = std::make_shared<KeysView>();
  auto canvas = canvas::create({0, 0, 300, 80}, view);
  auto p = panel::create({300, 300, 300, 80}, 2, false, canvas);
  panels_.push_back(p);
  panel::show(p, false);
  xcb_aux_sync();
  const auto [x, y] = canvas->position();
  ASSERT_TRUE(server_->run({"xdotool", "mousemove", std::to_string(x + 20), std::to_string(y + 20)}));
  ASSERT_TRUE(pump_until([&] { return tooltip::shown() == "Pause the recording"; }));
  // The tip's window, named for what it is, under the pointer.
  xcb_window_t tip = 0;
  for (xcb_window_t w : stacking()) {
    Reply<xcb_get_property_reply_t> n(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    if (n && std::string(static_cast<const char*>(xcb_get_property_value(n.get())),
                         xcb_get_property_value_length(n.get())) == "Palvoro tooltip") {
      tip = w;
    }
  }
  ASSERT_NE(tip, 0u);
  EXPECT_TRUE(viewable(tip));
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, tip), nullptr), &std::free);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, x + 20);
  EXPECT_GT(g->y, y + 20);
  EXPECT_TRUE(platform::screen::is_excluded_from_capture(tip));
  // The tip's own pixels, for a person to look at.
  xcb_aux_sync();
  Reply<xcb_get_image_reply_t> img(
      xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, tip, 0, 0, g->width, g->height, ~0u),
                          nullptr),
      &std::free);
  ASSERT_TRUE(img);
  const std::uint8_t* d = xcb_get_image_data(img.get());
  write_png("tooltip.png", {d, d + xcb_get_image_data_length(img.get())}, g->width, g->height);

  ASSERT_TRUE(server_->run({"xdotool", "mousemove", std::to_string(x + 200), std::to_string(y + 20)}));
  ASSERT_TRUE(pump_until([&] { return tooltip::shown().empty() && !viewable(tip); }));
}

// The desktop settings record holding only Gtk/EnableAnimations.
std::vector<std::uint8_t> animations_record(std::uint32_t on) {
  std::vector<std::uint8_t> r = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 20, 0};
  const std::string name = "Gtk/EnableAnimations";
  r.insert(r.end(), name.begin(), name.end());
  r.insert(r.end(), {3, 0, 0, 0});
  for (int i = 0; i < 4; ++i) r.push_back(std::uint8_t(on >> (8 * i)));
  return r;
}

TEST_F(PanelX11Test, PanelsFollowTheDesktopsAnimationSwitch) {
  start(false);
  auto p = make({100, 100, 200, 100}, 0, false, kMagenta);  // opens the panel connection
  platform::panels::dispatch_pending();
  EXPECT_EQ(platform::panels::animations_enabled(), std::nullopt) << "no settings manager yet";
  EXPECT_TRUE(panel::animations_on());

  // A settings manager appears, saying no.
  auto atom = [&](const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(name.size()), name.c_str()), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(0);
  };
  const xcb_atom_t prop = atom("_XSETTINGS_SETTINGS"), selection = atom("_XSETTINGS_S0");
  const xcb_window_t manager = xcb_generate_id(c_);
  xcb_create_window(c_, 0, manager, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                    nullptr);
  auto publish = [&](std::uint32_t on) {
    const auto rec = animations_record(on);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, manager, prop, prop, 8, std::uint32_t(rec.size()), rec.data());
    xcb_flush(c_);
  };
  publish(0);
  xcb_set_selection_owner(c_, manager, selection, XCB_CURRENT_TIME);
  xcb_flush(c_);
  ASSERT_TRUE(pump_until([] { return platform::panels::animations_enabled() == false; }));
  EXPECT_FALSE(panel::animations_on());
  // A slide asked for now is a jump.
  panel::show(p, false);
  panel::animate_to(p, {400, 400, 200, 100}, true);
  EXPECT_EQ(p->frame, (Rect{400, 400, 200, 100}));
  EXPECT_FALSE(p->slide);

  publish(1);
  ASSERT_TRUE(pump_until([] { return platform::panels::animations_enabled() == true; }));
  xcb_destroy_window(c_, manager);
  xcb_flush(c_);
  ASSERT_TRUE(pump_until([] { return !platform::panels::animations_enabled(); }));
  EXPECT_TRUE(panel::animations_on());
}

// Log lines of the panels while the object lives.
class PanelLog {
 public:
  PanelLog() {
    log::set_hook([this](std::string_view area, std::string_view message) {
      if (area == "panels") {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
      }
    });
  }
  ~PanelLog() { log::set_hook({}); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(PanelWithoutDisplay, APanelWhoseWindowCannotBeMadeIsSkippedWithOneLine) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", ":9999", 1);  // nothing listens there
  PanelLog lines;
  auto canvas = canvas::create({0, 0, 100, 50}, std::make_shared<HalfView>(kMagenta));
  auto p = panel::create({10, 10, 100, 50}, 0, true, canvas);
  // Every operation still works on the panel without a window.
  panel::show(p, true);
  panel::move_to(p, 20, 20);
  panel::animate_to(p, {30, 30, 100, 50}, true);
  panel::hide(p);
  if (old) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_EQ(p->window, 0u);
  EXPECT_FALSE(panel::is_visible(p));
  EXPECT_EQ(p->frame, (Rect{30, 30, 100, 50}));
  // Lines of earlier tests' servers may still arrive; this panel gives one.
  std::size_t made = 0;
  for (const auto& line : lines.lines()) made += line.rfind("creating a panel window: ", 0) == 0;
  EXPECT_EQ(made, 1u);
}

TEST_F(PanelX11Test, ABrokenConnectionClosesThePanelsWithOneLine) {
  start(false);
  auto p = make({100, 100, 200, 100}, 0, false, kMagenta);
  panel::show(p, false);
  platform::panels::sync();
  PanelLog lines;
  xcb_disconnect(c_);
  c_ = nullptr;
  server_.reset();  // the X server goes away under the panels
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (platform::panels::connection_fd() >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{platform::panels::connection_fd(), POLLIN, 0};
    poll(&fd, 1, 20);
    platform::panels::dispatch_pending();
  }
  EXPECT_EQ(platform::panels::connection_fd(), -1);
  // The panels are inert; using them neither fails nor logs again.
  panel::move_to(p, 300, 300);
  panel::hide(p);
  p->canvas->request_repaint();
  EXPECT_FALSE(panel::is_visible(p));
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"the connection to the X display broke; the panels are closed"}));

  // A new display gets new panels.
  start(false);
  auto again = make({100, 100, 200, 100}, 0, false, kMagenta);
  EXPECT_NE(again->window, 0u);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// A magenta panel body that keeps the keys it gets.
class SwitchedView : public PanelView {
 public:
  void draw(Frame& f) override { style::fill_round_rect(f.painter, f.body, 0, kMagenta); }
  bool on_key(const KeyEvent& e, ViewResponse&) override {
    keys.push_back(e);
    return true;
  }
  std::vector<KeyEvent> keys;
};

// A managed panel (the launcher) is one of the desktop's windows: framed and
// listed by the window manager, put where it was asked, above the window
// that has the keyboard, given the keyboard again by Alt+Tab and closed by
// Alt+F4 as by Escape, while a capture shows what lies beneath it.
TEST_F(PanelX11Test, AManagedPanelIsReachedByAltTabAndLeftOutOfCaptures) {
  start(false);
  const xcb_window_t other = other_window();  // white, 400 × 300, where the window manager puts it
  ASSERT_TRUE(pump_until([&] { return viewable(other); }));
  auto root_place = [&](xcb_window_t window) {
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr),
        &std::free);
    return t ? std::pair<int, int>{t->dst_x, t->dst_y} : std::pair<int, int>{-1, -1};
  };
  const auto [ox, oy] = root_place(other);
  auto view = std::make_shared<SwitchedView>();
  // 300 × 200 pixels from the middle of the other window (points from the
  // display's bottom-left corner, y up).
  const int px = ox + 200, py = oy + 100;
  const Rect frame{double(px), double(1080 - py - 200), 300, 200};
  auto canvas = canvas::create(frame, view);
  auto p = panel::create(frame, 1, true, canvas, {.managed = true, .name = "Palvoro launcher"});
  panels_.push_back(p);
  ASSERT_NE(p->window, 0u);
  // Its request to be the active window, as the window manager hears it,
  // with the server's time of when it was asked, which the window manager
  // weighs against the person's last input (a request without a time is a
  // faulty program's to a window manager).
  const AskedForward asked = show_asking_forward(p);
  ASSERT_TRUE(asked.at && panel::is_foreground(p) && viewable(p->window))
      << "asked: " << asked.at.has_value() << ", has the keyboard: " << panel::is_foreground(p);
  EXPECT_NE(*asked.at, 0u);
  EXPECT_GE(*asked.at, asked.before);

  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, p->window), nullptr), &std::free);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->override_redirect);
  auto listed = [&] {
    Reply<xcb_intern_atom_reply_t> at(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, 16, "_NET_CLIENT_LIST"), nullptr), &std::free);
    if (!at) return false;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, at->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr),
        &std::free);
    if (!r) return false;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    return std::find(ids, ids + n, p->window) != ids + n;
  };
  EXPECT_TRUE(pump_until(listed)) << "the window manager lists it";
  auto at_root = [&] { return root_place(p->window); };
  EXPECT_EQ(at_root(), (std::pair<int, int>{px, py})) << "where it was put, inside its frame";
  const auto order = stacking();
  const std::size_t own_frame = frame_of(p->window, order);
  ASSERT_LT(own_frame, order.size());
  EXPECT_NE(order[own_frame], p->window) << "framed by the window manager";

  // On screen, and absent from a capture, which shows the other window and
  // the bare desktop beneath it.
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(pump_until([&] { return count_magenta(root_pixels(w, h)) == 300u * 200u; }));
  write_png("managed-panel-on-screen.png", root_pixels(w, h), w, h);
  auto grabber = platform::screen::ScreenGrabber::open();
  ASSERT_TRUE(grabber) << grabber.error().to_string();
  std::vector<std::uint8_t> captured;
  ASSERT_TRUE((*grabber)->grab({0, 0, w, h}, captured));
  write_png("managed-panel-captured.png", captured, w, h);
  EXPECT_EQ(count_magenta(captured), 0u);
  const std::uint8_t* under_other = &captured[(std::size_t(py + 100) * w + std::size_t(px + 100)) * 4];
  EXPECT_EQ(std::vector<int>(under_other, under_other + 3), (std::vector<int>{255, 255, 255}))
      << "the other window where the panel lies over it";

  // Another window takes the keyboard; the panel stays above it.
  ASSERT_TRUE(server_->run({"timeout", "30", "xdotool", "windowactivate", "--sync", std::to_string(other)}));
  ASSERT_TRUE(pump_until([&] { return platform::panels::focused_window() == other; }));
  const auto now = stacking();
  EXPECT_GT(frame_of(p->window, now), frame_of(other, now)) << "kept above the active window";
  EXPECT_TRUE(viewable(p->window));

  // Alt+Tab gives it the keyboard back: a key typed next reaches it.
  PV_ASSERT_OK(server_->alt_tab());
  ASSERT_TRUE(pump_until([&] { return panel::is_foreground(p); })) << "Alt+Tab brings the panel back";
  ASSERT_TRUE(server_->run({"xdotool", "key", "x"}));
  ASSERT_TRUE(pump_until([&] { return !view->keys.empty() && view->keys.back().text == "x"; }));
  EXPECT_EQ(at_root(), (std::pair<int, int>{px, py}));

  // Moved, it goes where it is put.
  panel::move_to(p, px + 50, 1080 - (py + 60) - 200);
  EXPECT_TRUE(pump_until([&] { return at_root() == std::pair<int, int>{px + 50, py + 60}; }));

  // Alt+F4 asks it to close: its view hears Escape.
  ASSERT_TRUE(server_->run({"xdotool", "key", "alt+F4"}));
  EXPECT_TRUE(pump_until([&] {
    return std::any_of(view->keys.begin(), view->keys.end(), [](const KeyEvent& k) { return k.key == 53; });
  }));
  EXPECT_TRUE(viewable(p->window)) << "closing is its owner's";
}

// A window manager quicker than the program gives the managed panel the
// keyboard as it maps it, before the program has looked: the panel is
// still asked to the front with its time, and the keyboard goes back to
// the window that had it when the panel hides.
TEST_F(PanelX11Test, AManagedPanelTheWindowManagerFocusesFirstIsAskedForwardAndGivesTheKeyboardBack) {
  start(false);
  const xcb_window_t other = other_window();
  ASSERT_TRUE(pump_until([&] { return viewable(other) && platform::panels::focused_window() == other; }));
  const Rect frame{300, 300, 300, 200};
  auto p = panel::create(frame, 1, true, canvas::create(frame, std::make_shared<SwitchedView>()),
                         {.managed = true, .name = "Palvoro launcher"});
  panels_.push_back(p);
  ASSERT_NE(p->window, 0u);
  // The program's look at the keyboard, once the panel's window is on its
  // way, comes only after the window manager has given it the keyboard.
  std::weak_ptr<Panel> looked_late = p;
  panel::set_focus_source({[looked_late] {
                             const auto q = looked_late.lock();
                             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                             while (q && panel::is_visible(q) && platform::panels::focused_window() != q->window &&
                                    std::chrono::steady_clock::now() < deadline)
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                             return platform::panels::focused_window();
                           },
                           [](std::uint32_t w) { platform::panels::focus_window(w); }});
  const AskedForward asked = show_asking_forward(p);
  EXPECT_TRUE(asked.at && panel::is_foreground(p)) << "asked to the front: " << asked.at.has_value();
  if (asked.at) {
    EXPECT_GE(*asked.at, asked.before);
  }
  EXPECT_EQ(p->focus_return, other) << "the window that had the keyboard";
  panel::hide(p);
  EXPECT_TRUE(pump_until([&] { return platform::panels::focused_window() == other; }));
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// Under a compositing manager the window manager's frame keeps the managed
// panel's alpha: its drop shadow fades into the window beneath, as the
// panels that bypass the window manager do.
TEST_F(PanelX11Test, AManagedPanelsShadowBlendsOverTheWindowBeneath) {
  start(true);
  const xcb_window_t other = other_window();
  ASSERT_TRUE(pump_until([&] { return viewable(other); }));
  Reply<xcb_translate_coordinates_reply_t> t(
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, other, root_, 0, 0), nullptr), &std::free);
  ASSERT_TRUE(t);
  const int px = t->dst_x + 200, py = t->dst_y + 100;
  auto view = std::make_shared<SwitchedView>();
  const Rect frame{double(px), double(1080 - py - 200), 300, 200};
  auto canvas = canvas::create(frame, view);
  auto p = panel::create(frame, 1, true, canvas, {.managed = true, .name = "Palvoro launcher"});
  panels_.push_back(p);
  panel::set_shadow(p, true);
  panel::show(p, true);
  ASSERT_TRUE(pump_until([&] { return viewable(p->window); }));
  std::uint32_t w = 0, h = 0;
  auto pixel = [&](const std::vector<std::uint8_t>& s, int x, int y) {
    const std::uint8_t* at = &s[(std::size_t(y) * w + std::size_t(x)) * 4];
    return std::vector<int>(at, at + 3);
  };
  std::vector<std::uint8_t> screen;
  EXPECT_TRUE(pump_until([&] {
    screen = root_pixels(w, h);
    return count_magenta(screen) > 0 && pixel(screen, px - 20, py - 20)[0] > 200;
  })) << "the shadow's outer corner over the white window reads " << pixel(screen, px - 20, py - 20)[0];
  write_png("managed-panel-composited.png", screen, w, h);
  EXPECT_EQ(pixel(screen, px + 150, py + 100), (std::vector<int>{255, 0, 255}));
}

}  // namespace
}  // namespace palvoro
