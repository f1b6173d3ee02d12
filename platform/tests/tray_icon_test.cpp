// The tray icon's two hosts: a StatusNotifierWatcher of our own on a private
// bus (registration, Activate, a watcher that leaves and returns), and the
// XEmbed icon docked in trayer under a private Xvfb (click, a new tray
// manager).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/testing.h"
#include "platform/src/host/bus.h"
#include "platform/src/host/desktop.h"
#include "platform/src/linux/x11_tray_embed.h"
#include "platform/src/tray/tray_icon.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

using namespace std::chrono;

// What the icon hands to the "UI thread": queued here and run by the test.
struct Inbox {
  // Guards `work`, since `push` may run on a different thread from the one in `run_until`.
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> work;
  void push(std::function<void()> f) {
    std::lock_guard l(m);
    work.push_back(std::move(f));
    cv.notify_all();
  }
  // Runs delivered work until `done` or 10 s.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = steady_clock::now() + seconds(10);
    // `done` is checked without the lock, on the thread that also runs the work, so what it reads
    // needs no lock if the work alone changes it. It is checked again after each item, not on a
    // timer: a change made elsewhere goes unnoticed until more work arrives.
    while (!done()) {
      std::unique_lock l(m);
      if (!cv.wait_until(l, deadline, [&] { return !work.empty(); })) return false;
      auto f = std::move(work.front());
      work.pop_front();
      // Unlocked before the call because the work may itself `push`, and locking this mutex twice
      // on one thread would hang.
      l.unlock();
      f();
    }
    return true;
  }
};

// Iterates the program's bus context as the ui-wake thread does.
class BusThread {
 public:
  BusThread() {
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] {
      bus::begin();
      std::vector<pollfd> fds;
      for (;;) {
        // Rebuilt each round, which drops the descriptors added by the last `before_poll`. The
        // stop pipe has to stay in slot 0, where the check below looks for it. A timeout of -1
        // waits without limit unless `before_poll` changes it.
        fds.assign(1, pollfd{stop_[0], POLLIN, 0});
        int timeout = -1;
        bus::before_poll(fds, timeout);
        ::poll(fds.data(), fds.size(), timeout);
        bus::after_poll(fds, 1);
        // Tested after `after_poll`, so bus events that came in with the stop byte are still
        // handed on before the loop ends.
        if (fds[0].revents) break;
      }
      bus::end();
    });
  }
  ~BusThread() {
    // The byte wakes a poll that may have no timeout. The join has to come before the closes, or
    // the thread could poll a descriptor that is already closed or reused.
    [[maybe_unused]] const auto n = ::write(stop_[1], "x", 1);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

 private:
  int stop_[2];
  std::thread thread_;
};

using testing::PrivateBus;

// A StatusNotifierWatcher of our own on its own connection and thread.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, address] {
      // GDBus delivers an object's method calls to the context that was the thread's default at
      // registration. Without this push they would go to the global default context, which nothing
      // here iterates.
      g_main_context_push_thread_default(context_);
      conn_ = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      static const char* xml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      </interface></node>)xml";
      node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
      static const GDBusInterfaceVTable vt = {on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(conn_, "/StatusNotifierWatcher", node_->interfaces[0], &vt, this, nullptr,
                                        nullptr);
      // Set once the object is registered. The constructor spins on it, so `conn_` is filled in
      // before another thread uses it. Work queued by `invoke` before the loop runs waits in the
      // context.
      ready_ = true;
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
    while (!ready_) std::this_thread::yield();
  }
  ~FakeWatcher() {
    // The loop has to end and its thread be joined before the connection and context it uses are
    // released.
    g_main_loop_quit(loop_);
    thread_.join();
    g_object_unref(conn_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  // Takes or gives up the watcher's name (on its thread).
  void own(bool on) {
    // Returns before the name has changed hands, so callers wait for the effect. `owner_` is
    // touched just on the watcher's thread and needs no lock. It holds one id: giving up the name
    // needs an earlier `own(true)`.
    invoke([this, on] {
      if (on)
        owner_ = g_bus_own_name_on_connection(conn_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
      else
        g_bus_unown_name(owner_);
    });
  }
  std::vector<std::string> registrations() {
    // A copy under the lock, as `on_call` appends from the watcher's thread. The list is not
    // cleared when the name is given up, so an icon that registers again shows up as a second
    // entry.
    std::lock_guard l(m_);
    return registered_;
  }
  // Calls a method of the item and waits for its answer.
  bool call(const std::string& name, const char* method, gint32 x, gint32 y) {
    // Blocks the calling thread, not the watcher's loop, for up to 5 s. An error reply and a
    // timeout both come back as null and so as false.
    GVariant* r = g_dbus_connection_call_sync(conn_, name.c_str(), "/StatusNotifierItem",
                                              "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    return r != nullptr;
  }
  std::string label(const std::string& name) {
    GVariant* r = g_dbus_connection_call_sync(
        conn_, name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "XAyatanaLabel"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    // A failed read gives "?", which keeps it apart from an item that answers with an empty label.
    if (!r) return "?";
    GVariant* v = nullptr;
    // Get wraps the property in a variant, hence the second unpacking. The string belongs to `v`
    // and is copied into `out` before `v` is released.
    g_variant_get(r, "(v)", &v);
    std::string out = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    g_variant_unref(r);
    return out;
  }
  std::string tooltip(const std::string& name) {
    GVariant* r = g_dbus_connection_call_sync(
        conn_, name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!r) return "?";
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    const gchar* title = nullptr;
    // The tooltip is a tuple whose child 2 is the title. "&s" borrows the text from `v`, so it too
    // is copied before the release.
    g_variant_get_child(v, 2, "&s", &title);
    std::string out = title ? title : "";
    g_variant_unref(v);
    g_variant_unref(r);
    return out;
  }

 private:
  // Runs on the watcher's thread. The method name needs no check, because the XML declares one
  // method and GDBus itself refuses others.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      GDBusMethodInvocation* inv, gpointer self) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    auto* w = static_cast<FakeWatcher*>(self);
    {
      std::lock_guard l(w->m_);
      w->registered_.push_back(service);
    }
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
  void invoke(std::function<void()> f) {
    // The closure must outlive this call, since it runs later on the watcher's thread. The destroy
    // callback frees it after its single run.
    auto* heap = new std::function<void()>(std::move(f));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          (*static_cast<std::function<void()>*>(d))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
  }
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint owner_ = 0;
  std::atomic<bool> ready_{false};
  std::thread thread_;
  // Guards `registered_`. Both are declared after `thread_` but are already built when the
  // constructor's body starts the thread.
  std::mutex m_;
  std::vector<std::string> registered_;
};

// For state that other threads change. It runs nothing from an `Inbox`, so a condition that
// depends on delivered work needs `run_until` instead.
bool wait_for(const std::function<bool()>& done) {
  const auto deadline = steady_clock::now() + seconds(10);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TrayIcon, ASlotGetsThePictureDrawnForItsSize) {
  // Four bytes a pixel: a 16-pixel picture holds 16 * 16 * 4 = 1024 bytes.
  auto pic = [](std::uint32_t size) { return tray::Picture{size, std::vector<std::uint8_t>(size * size * 4, 1)}; };
  const tray::Icon icon{pic(32), pic(16), pic(22), {24, {1, 2, 3}} /* not whole: never chosen */};
  struct Case {
    std::uint32_t side, size;
  };
  // An exact size wins (16, 22), otherwise the next larger one (14 gets 16, 20 gets 22). 24 gets
  // 32 because the 24-pixel entry has 3 bytes rather than 2304, and 40, larger than any, gets the
  // largest.
  for (const Case c : {Case{16, 16}, Case{14, 16}, Case{20, 22}, Case{22, 22}, Case{24, 32}, Case{40, 32}}) {
    SCOPED_TRACE(c.side);
    const tray::Picture* p = tray::picture_for(icon, c.side);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, c.size);
  }
  EXPECT_EQ(tray::picture_for({}, 16), nullptr);
}

TEST(TrayIcon, StatusNotifierRegistersActivatesAndReturnsWithItsWatcher) {
  // Locals are destroyed in reverse order, so the bus thread and the watcher's connection end
  // before the private bus does.
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  FakeWatcher watcher(bus.address());
  watcher.own(true);
  BusThread bus_thread;
  Inbox inbox;
  std::vector<std::pair<int, int>> activated, menus;
  tray::Callbacks cb;
  cb.activate = [&](std::int32_t x, std::int32_t y) { activated.emplace_back(x, y); };
  cb.context_menu = [&](std::int32_t x, std::int32_t y) { menus.emplace_back(x, y); };
  cb.deliver = [&](std::function<void()> f) { inbox.push(std::move(f)); };
  tray::start(cb, {tray::Picture{2, std::vector<std::uint8_t>(16, 255)}}, "Palvoro");

  ASSERT_TRUE(wait_for([&] { return watcher.registrations().size() == 1; }));
  const std::string name = watcher.registrations()[0];
  EXPECT_EQ(name, "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1");
  ASSERT_TRUE(inbox.run_until([] { return tray::host() == tray::Host::StatusNotifier; }));

  ASSERT_TRUE(watcher.call(name, "Activate", 5, 6));
  ASSERT_TRUE(watcher.call(name, "ContextMenu", 300, 20));
  // The D-Bus answer alone does not show that the callbacks ran: they are recorded when the
  // inbox's work runs here. The two calls use different coordinates, so swapped callbacks would
  // show.
  ASSERT_TRUE(inbox.run_until([&] { return activated.size() == 1 && menus.size() == 1; }));
  EXPECT_EQ(activated[0], std::make_pair(5, 6));
  EXPECT_EQ(menus[0], std::make_pair(300, 20));

  tray::set({tray::Picture{2, std::vector<std::uint8_t>(16, 0)}}, "Palvoro: recording 0:01");
  ASSERT_TRUE(wait_for([&] { return watcher.tooltip(name) == "Palvoro: recording 0:01"; }));
  // The timer beside the icon, for hosts that show an item's label.
  EXPECT_EQ(watcher.label(name), "");
  tray::set_label("0:01");
  ASSERT_TRUE(wait_for([&] { return watcher.label(name) == "0:01"; }));

  // The tray host goes away and comes back: the icon is offered again.
  watcher.own(false);
  // The loss has to be seen before the name is taken again; otherwise the last check could pass on
  // the state from before the watcher left.
  ASSERT_TRUE(inbox.run_until([] { return tray::host() != tray::Host::StatusNotifier; }));
  watcher.own(true);
  ASSERT_TRUE(wait_for([&] { return watcher.registrations().size() == 2; }));
  ASSERT_TRUE(inbox.run_until([] { return tray::host() == tray::Host::StatusNotifier; }));
  tray::stop();
}

// Handles the desktop connection until `done` or 10 s.
bool pump_until(const std::function<bool()>& done) {
  // Handles the icon's X events on the test's own thread. The wait is capped at 200 ms because
  // `done` may watch another connection, whose events do not wake this poll: with 9000 ms left it
  // waits 200, with 120 left it waits 120.
  const auto deadline = steady_clock::now() + seconds(10);
  while (!done()) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{desktop::fd(), POLLIN, 0};
    ::poll(&p, 1, int(std::min<long long>(left, 200)));
    desktop::dispatch();
  }
  return true;
}

xcb_window_t parent_of(xcb_connection_t* c, xcb_window_t w) {
  auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  // 0 when the window has gone, and also for the root, which has no parent.
  const xcb_window_t p = r ? r->parent : 0;
  free(r);
  return p;
}

struct EmbedTest : ::testing::Test {
  // Also runs when an assertion leaves the test early. After a full run it repeats the two calls
  // at the test's end, so both must accept being called twice.
  void TearDown() override {
    tray::embed::stop();
    desktop::close();
  }
};

TEST_F(EmbedTest, InTrayerClickedAndDockedAgainWithANewManager) {
  testing::XvfbOptions options;
  options.tray = true;
  auto server = testing::XvfbServer::start(options);
  if (!server) GTEST_SKIP() << "no X display with a tray for this test: " << server.error().to_string();
  PV_ASSERT_OK(desktop::open({}));
  std::vector<std::pair<int, int>> activated, menus;
  tray::Callbacks cb;
  cb.activate = [&](std::int32_t x, std::int32_t y) { activated.emplace_back(x, y); };
  cb.context_menu = [&](std::int32_t x, std::int32_t y) { menus.emplace_back(x, y); };
  tray::embed::set({tray::Picture{2, std::vector<std::uint8_t>(16, 255)}}, "Palvoro");
  ASSERT_TRUE(tray::embed::start(cb));
  EXPECT_TRUE(tray::embed::docked());

  // Find our icon window: the one named "Palvoro" that trayer took in and
  // shows.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t icon = 0;
  // Each try walks the whole window tree again, depth first, because docking moves the icon to
  // another parent.
  ASSERT_TRUE(pump_until([&] {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    // Every top-level window's subtree, one level down, is enough for trayer.
    std::vector<xcb_window_t> tops(xcb_query_tree_children(tree),
                                   xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    free(tree);
    for (xcb_window_t t : tops) {
      std::vector<xcb_window_t> stack{t};
      while (!stack.empty()) {
        const xcb_window_t w = stack.back();
        stack.pop_back();
        auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                                            nullptr);
        auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attrs);
        // The value has no terminating zero, so its length is checked before 7 bytes are read. A
        // parent other than the root shows that the icon was taken in, and viewable means that its
        // ancestors are mapped too.
        const bool ours = name && xcb_get_property_value_length(name) == 7 &&
                          std::string(static_cast<char*>(xcb_get_property_value(name)), 7) == "Palvoro" &&
                          parent_of(c, w) != screen->root && viewable;
        free(name);
        if (ours) {
          icon = w;
          return true;
        }
        auto* sub = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        // A window can vanish between two requests; its null reply is skipped.
        if (sub) {
          stack.insert(stack.end(), xcb_query_tree_children(sub),
                       xcb_query_tree_children(sub) + xcb_query_tree_children_length(sub));
          free(sub);
        }
      }
    }
    return false;
  })) << "trayer never took the icon";

  auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, icon), nullptr);
  ASSERT_NE(geo, nullptr);
  const std::int16_t cx = std::int16_t(geo->width / 2), cy = std::int16_t(geo->height / 2);
  std::cerr << "icon " << geo->width << "x" << geo->height << "\n";
  free(geo);
  // xdotool and the callbacks both use root coordinates, so the icon's centre is translated before
  // the click and compared unchanged after it.
  auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, icon, screen->root, cx, cy), nullptr);
  ASSERT_NE(at, nullptr);
  const int x = at->dst_x, y = at->dst_y;
  free(at);
  PV_ASSERT_OK((*server)->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return activated.size() == 1; }));
  EXPECT_EQ(activated[0], std::make_pair(x, y));
  // No move is needed: the pointer still rests on the icon.
  PV_ASSERT_OK((*server)->run({"xdotool", "click", "3"}));
  ASSERT_TRUE(pump_until([&] { return menus.size() == 1; }));

  // Another tray takes the selection and announces itself: the icon asks it
  // to dock.
  auto intern = [&](const std::string& n) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(n.size()), n.c_str()), nullptr);
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
  };
  const xcb_atom_t sel = intern("_NET_SYSTEM_TRAY_S0"), opcode = intern("_NET_SYSTEM_TRAY_OPCODE");
  const xcb_window_t tray2 = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, tray2, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Ownership changes before the announcement, so a client that looks up the owner on hearing
  // MANAGER finds `tray2`.
  xcb_set_selection_owner(c, tray2, sel, XCB_CURRENT_TIME);
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = screen->root;
  m.type = intern("MANAGER");
  m.data.data32[0] = XCB_CURRENT_TIME;
  m.data.data32[1] = sel;
  m.data.data32[2] = tray2;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&m));
  // No request that waits for a reply follows, so without the flush the message could stay in the
  // buffer.
  xcb_flush(c);
  bool asked = false;
  ASSERT_TRUE(pump_until([&] {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // The mask removes the bit that marks events sent by another client, which a dock request
      // carries.
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
        // Opcode 0 asks to dock, and the next word is the window to take. It must be the same
        // `icon` that trayer held, not a new window.
        if (cm->type == opcode && cm->data.data32[1] == 0 && cm->window == tray2) asked = cm->data.data32[2] == icon;
      }
      free(e);
    }
    return asked;
  })) << "the icon never asked the new tray to dock it";
  // Stopped here while the X server still runs: `server` is a local and is gone by the time
  // `TearDown` is called.
  tray::embed::stop();
  xcb_disconnect(c);
  desktop::close();
}

}  // namespace
}  // namespace palvoro::platform
