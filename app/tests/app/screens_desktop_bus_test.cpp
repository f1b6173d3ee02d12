// The folder chooser against a stand-in desktop portal, and the launcher's
// progress and count as a listener on the bus sees them, both on a private
// session bus.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <optional>
#include <thread>

#include "app/src/app/shell_integration.h"
#include "base/src/window_jobs.h"
#include "base/testing/testing.h"
#include "platform/src/lifetime.h"
#include "platform/src/shell/file_chooser.h"
#include "platform/testing/private_bus.h"

namespace palvoro::app {
namespace {

using namespace std::chrono_literals;

using platform::testing::PrivateBus;

// Runs a file chooser and a launcher progress listener against a private session bus, so that no
// real desktop is touched. A peer thread holds its own bus connection and main context; on it a
// scripted portal answers chooser requests, or a subscriber records launcher signals, while the
// test thread calls the program's code. The two sides share a plain struct with a mutex and a
// condition variable, and tests wait on its flags rather than on time alone. Such a struct has to
// be declared before the peer that uses it, because the peer's destructor joins the thread that
// still writes to it.
GDBusConnection* connect(const std::string& address) {
  // The message bus flag makes GDBus say Hello and receive a unique name, which owning a name and
  // addressing signals depend on. Errors are not collected: a failure shows as null, and the
  // caller owns the reference otherwise.
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// A bus client on a thread of its own, running its own main context.
class BusPeer {
 public:
  explicit BusPeer(std::string address) : address_(std::move(address)) {}
  // Joins even when a failed ASSERT leaves the test early; destroying a thread that is still
  // joinable would end the process.
  ~BusPeer() { stop(); }
  // Starts the thread and returns once setup has finished on it, so whatever setup registers is in
  // place before the test goes on. Setup is copied into the thread, but what it captures by
  // reference must outlive stop().
  template <class Setup>
  void run(Setup setup) {
    thread_ = std::thread([this, setup] {
      context_ = g_main_context_new();
      // GDBus delivers object calls and signals to the context that is the thread default at
      // registration. Pushing it before setup runs is what brings the handlers to this thread.
      g_main_context_push_thread_default(context_);
      bus_ = connect(address_);
      // A failed connection skips setup but still raises ready_, so run() returns and the test
      // fails on its own expectations instead of hanging here.
      if (bus_) setup(bus_);
      {
        std::lock_guard lock(mutex_);
        ready_ = true;
      }
      cv_.notify_all();
      while (!stop_) g_main_context_iteration(context_, TRUE);
      if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
      }
      // Dispatches what closing the connection left queued, without blocking, while the context
      // still exists.
      while (g_main_context_iteration(context_, FALSE)) {
      }
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_; });
  }
  void stop() {
    if (!thread_.joinable()) return;
    // The flag must be set before the wake-up. The other way round, the loop could wake, see stop_
    // still false and block again with nothing left to wake it.
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
};

// ---------------------------------------------------------------------------
// The stand-in portal: answers OpenFile with the request path the caller
// expects and then, unless told to stay silent, its Response.

struct PortalScript {
  // The response code, uri, silent and hung are set before the peer starts and only read on its
  // thread, so they need no lock.
  std::uint32_t response = 0;
  std::string uri;
  bool silent = false;
  // Never answers the call itself (a portal's back end that hangs); the
  // call is held here.
  bool hung = false;
  // The handler owns the invocation it is given and answering would consume it. Held unanswered,
  // it has to be released by the test, after the peer has stopped.
  GDBusMethodInvocation* held = nullptr;
  // What it saw.
  std::string title;
  std::string folder;
  bool directory = false;
  bool closed = false;
  // Raised once the chooser was asked for.
  std::mutex mutex;
  std::condition_variable cv;
  bool asked = false;
};

// The order of the interfaces matters: the chooser is taken as interfaces[0] and the request as
// interfaces[1].
constexpr const char* kPortalXml = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

GDBusNodeInfo* portal_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
  return info;
}

// Declared ahead because the handler registers request objects with the vtable, and the vtable
// points back at the handler.
void portal_call(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                 const gchar* method, GVariant* params, GDBusMethodInvocation* call, gpointer user);
const GDBusInterfaceVTable kPortalVtable{portal_call, nullptr, nullptr, {}};

// Serves both interfaces and tells them apart by name. Close only raises closed and sends an empty
// reply. OpenFile is held when hung; otherwise it records the options, registers a request object,
// replies with its path and, unless silent, emits Response.
void portal_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar* iface, const gchar* method,
                 GVariant* params, GDBusMethodInvocation* call, gpointer user) {
  auto* script = static_cast<PortalScript*>(user);
  if (std::string(iface) == "org.freedesktop.portal.Request") {
    {
      std::lock_guard lock(script->mutex);
      script->closed = true;
    }
    script->cv.notify_all();
    g_dbus_method_invocation_return_value(call, nullptr);
    return;
  }
  (void)method;
  if (script->hung) {
    {
      std::lock_guard lock(script->mutex);
      script->held = call;
      script->asked = true;
    }
    script->cv.notify_all();
    return;
  }
  const gchar* parent = nullptr;
  const gchar* title = nullptr;
  GVariant* options = nullptr;
  // The & strings borrow from params, while the @ value is a new reference that has to be released
  // below.
  g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &options);
  script->title = title;
  const gchar* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  gboolean dir = FALSE;
  g_variant_lookup(options, "directory", "b", &dir);
  script->directory = dir;
  // The folder travels as a byte string, since a path need not be valid UTF-8. When the option is
  // absent, folder stays empty.
  if (GVariant* f = g_variant_lookup_value(options, "current_folder", G_VARIANT_TYPE_BYTESTRING)) {
    script->folder = g_variant_get_bytestring(f);
    g_variant_unref(f);
  }
  // Builds the path the caller can work out beforehand from its own bus name and token: sender
  // ":1.42" with token "abc" gives ".../request/1_42/abc". The leading colon is skipped because it
  // may not appear in an object path.
  std::string who = sender + 1;
  for (char& c : who)
    if (c == '.') c = '_';
  const std::string handle = "/org/freedesktop/portal/desktop/request/" + who + "/" + token;
  // Released only after the handle is built, because token may point into these options.
  g_variant_unref(options);
  // The request object the caller may close.
  g_dbus_connection_register_object(bus, handle.c_str(), portal_info()->interfaces[1], &kPortalVtable, script,
                                    nullptr, nullptr);
  g_dbus_method_invocation_return_value(call, g_variant_new("(o)", handle.c_str()));
  {
    std::lock_guard lock(script->mutex);
    script->asked = true;
  }
  script->cv.notify_all();
  if (script->silent) return;
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  // With an empty uri the results stay an empty dictionary, which lets a test send response 0 with
  // no choice in it.
  if (!script->uri.empty()) {
    const gchar* uris[] = {script->uri.c_str(), nullptr};
    g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
  }
  // Sent to the caller alone and after the reply on the same connection, so it arrives after the
  // handle. The builder is consumed here and needs no clearing.
  g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", script->response, &results), nullptr);
}

void serve_portal(GDBusConnection* bus, PortalScript* script) {
  // The object is registered before the name is requested, so whoever sees the name owned can
  // already call it.
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", portal_info()->interfaces[0],
                                    &kPortalVtable, script, nullptr, nullptr);
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "RequestName",
                                            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (r) g_variant_unref(r);
}

// The request the program's folder chooser makes.
platform::shell::ChooserRequest folder_request(std::string title, std::optional<std::filesystem::path> start) {
  platform::shell::ChooserRequest r;
  r.kind = platform::shell::ChooserKind::Folder;
  r.title = std::move(title);
  r.start_folder = std::move(start);
  return r;
}

TEST(FolderChooser, ThePortalsAnswerBecomesTheChosenFolder) {
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  std::atomic<bool> stop{false};

  // No portal on the bus: no answer at all, so the caller falls back to zenity.
  EXPECT_FALSE(platform::shell::portal_file_chooser(folder_request("Choose", std::nullopt), stop).has_value());

  struct Case {
    std::uint32_t response;
    std::string uri;
    std::optional<std::filesystem::path> chosen;
  };
  // The chosen folder must exist: the answer is checked before it is used.
  test::TempDir where("portal");
  std::filesystem::create_directories(where / "My Videos");
  const std::string uri = "file://" + where.path().string() + "/My%20Videos";
  // Traced through: response 0 with "My%20Videos" gives the decoded folder "My Videos"; a folder
  // that does not exist, response 1, and response 0 without a uri each give no folder.
  for (const Case& c : {Case{0, uri, where / "My Videos"}, Case{0, "file:///nonexistent/gone", std::nullopt},
                        Case{1, "", std::nullopt}, Case{0, "", std::nullopt}}) {
    SCOPED_TRACE(c.uri);
    PortalScript script;
    script.response = c.response;
    script.uri = c.uri;
    BusPeer portal(bus.address());
    portal.run([&](GDBusConnection* b) { serve_portal(b, &script); });
    auto got = platform::shell::portal_file_chooser(
        folder_request("Choose where new recordings are saved", std::filesystem::path("/tmp")), stop);
    // The outer optional says whether a portal answered at all, the inner one whether a folder was
    // chosen. A dismissed dialog is therefore an answer, unlike the bus with no portal above.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->has_value() ? std::optional(got->value().front()) : std::nullopt, c.chosen);
    // Joining the thread makes its writes to title, folder and directory visible, so they can be
    // read without the lock.
    portal.stop();
    EXPECT_EQ(script.title, "Choose where new recordings are saved");
    EXPECT_EQ(script.folder, "/tmp");
    EXPECT_TRUE(script.directory);
  }
}

TEST(FolderChooser, StoppingWhileTheChooserShowsClosesTheRequest) {
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  PortalScript script;
  script.silent = true;
  BusPeer portal(bus.address());
  portal.run([&](GDBusConnection* b) { serve_portal(b, &script); });
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::unique_lock lock(script.mutex);
    // The result of the wait is ignored on purpose of the next line: stop is set after ten seconds
    // at the latest, so the chooser call is told to end even if it never reached the portal.
    script.cv.wait_for(lock, 10s, [&] { return script.asked; });
    stop = true;
  });
  auto got = platform::shell::portal_file_chooser(folder_request("Choose", std::nullopt), stop);
  stopper.join();
  ASSERT_TRUE(got.has_value());
  // The portal took the call, so there is an answer, but being stopped leaves it without a folder.
  EXPECT_FALSE(*got);
  // The close request is sent without waiting for its answer: the portal
  // hears it a moment later.
  {
    std::unique_lock lock(script.mutex);
    EXPECT_TRUE(script.cv.wait_for(lock, 10s, [&] { return script.closed; }));
  }
  portal.stop();
}

// A second chooser asked for while the first is open is not shown, and the
// asking returns at once: the open one keeps its question until it is
// answered or closed.
TEST(FolderChooser, ASecondChooserWhileOneIsOpenKeepsTheFirst) {
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  PortalScript script;
  script.silent = true;
  BusPeer portal(bus.address());
  portal.run([&](GDBusConnection* b) { serve_portal(b, &script); });
  test::TempDir where("chooser");
  EXPECT_EQ(pick_folder_async(where.path(), FolderPurpose::OutputFolder), ChooserStart::Shown);
  {
    std::unique_lock lock(script.mutex);
    ASSERT_TRUE(script.cv.wait_for(lock, 10s, [&] { return script.asked; }));
    // Lowered so that a second request reaching the portal would raise it again. It is still
    // expected to be false once the Close has been handled.
    script.asked = false;
  }
  EXPECT_EQ(pick_folder_async(where.path(), FolderPurpose::OpenProject), ChooserStart::AlreadyOpen);
  ASSERT_TRUE(close_folder_picker_by(std::chrono::steady_clock::now() + 10s));
  {
    std::unique_lock lock(script.mutex);
    EXPECT_TRUE(script.cv.wait_for(lock, 10s, [&] { return script.closed; }));
    EXPECT_FALSE(script.asked);
  }
  // Checked before the next chooser is asked for, because that request overwrites title.
  EXPECT_EQ(script.title, "Choose where new recordings are saved");
  // Once closed, the next one shows.
  EXPECT_EQ(pick_folder_async(where.path(), FolderPurpose::OpenProject), ChooserStart::Shown);
  {
    std::unique_lock lock(script.mutex);
    EXPECT_TRUE(script.cv.wait_for(lock, 10s, [&] { return script.asked; }));
  }
  EXPECT_TRUE(close_folder_picker_by(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(script.title, "Choose a project (.palvoro) or a recording folder");
  portal.stop();
}

// Asks for a chooser, and quits as the program does once the portal has
// been asked (`hung`: a portal whose back end never answers the call): the
// chooser's job ends well within the quit's bound, and a dialog that was
// shown is told to close. The quit stays begun for the rest of the process.
void quit_while_the_chooser_asks(bool hung) {
  // The skip and ASSERT macros return from this function only, which is why it returns void and
  // the tests do nothing after calling it.
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  PortalScript script;
  script.silent = true;
  script.hung = hung;
  BusPeer portal(bus.address());
  portal.run([&](GDBusConnection* b) { serve_portal(b, &script); });
  test::TempDir where("chooser");
  ASSERT_EQ(pick_folder_async(where.path(), FolderPurpose::OutputFolder), ChooserStart::Shown);
  {
    std::unique_lock lock(script.mutex);
    ASSERT_TRUE(script.cv.wait_for(lock, 10s, [&] { return script.asked; }));
  }
  platform::end_waits();
  window_jobs::begin_quit();
  EXPECT_TRUE(window_jobs::end_by(std::chrono::steady_clock::now() + 3s));
  // A hung portal never handed out a request path, so there is no request object on which a Close
  // could arrive.
  if (!hung) {
    std::unique_lock lock(script.mutex);
    EXPECT_TRUE(script.cv.wait_for(lock, 10s, [&] { return script.closed; }));
  }
  portal.stop();
  // Done after the peer has joined, when its thread can no longer touch the invocation.
  if (script.held) g_object_unref(script.held);
}

TEST(FolderChooser, TheQuitClosesAChooserLeftOpen) { quit_while_the_chooser_asks(false); }

TEST(FolderChooser, TheQuitGivesUpAChooserThePortalNeverAnswers) { quit_while_the_chooser_asks(true); }

// ---------------------------------------------------------------------------

TEST(TaskbarStatus, ProgressByPrecedenceAndTheBadgeCount) {
  struct Case {
    std::optional<double> finishing, exporting, quick;
    std::uint64_t attention;
    TaskbarStatus want;
  };
  const double nan = std::nan("");
  // Finishing wins over exporting, and exporting over quick: 0.55, 0.2 and 0.1 together show 0.55.
  // A fraction of 1.7 is capped at 1.0 and NaN becomes 0.0. The badge reads "99" at 99 and "99+"
  // at 100, while the number beside it stays exact; zero gives no badge.
  for (const Case& c : {
           Case{{}, {}, {}, 0, {}},
           Case{0.55, 0.2, 0.1, 0, {0.55, {}, 0}},
           Case{{}, 0.2, 0.1, 3, {0.2, "3", 3}},
           Case{{}, {}, 1.7, 99, {1.0, "99", 99}},
           Case{nan, {}, {}, 100, {0.0, "99+", 100}},
       }) {
    EXPECT_EQ(taskbar_status(c.finishing, c.exporting, c.quick, c.attention), c.want);
  }
}

TEST(TaskbarStatus, TheLauncherEntrySignalCarriesProgressAndCountOnlyWhenTheyChange) {
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  struct Seen {
    std::string app;
    // The -1 values survive when a key is missing from the signal, since a failed lookup leaves
    // its target alone. That keeps an absent value apart from a real zero.
    double progress = -1;
    bool progress_visible = false;
    std::int64_t count = -1;
    bool count_visible = false;
  };
  struct Listener {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Seen> seen;
  } listener;
  BusPeer peer(bus.address());
  peer.run([&](GDBusConnection* b) {
    g_dbus_connection_signal_subscribe(
        b, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer u) {
          // GDBus takes a plain function pointer, so the lambda cannot capture and the listener
          // comes in as user data.
          auto* l = static_cast<Listener*>(u);
          Seen s;
          const gchar* app = nullptr;
          GVariant* props = nullptr;
          g_variant_get(params, "(&s@a{sv})", &app, &props);
          s.app = app;
          // A gboolean is the size of an int, so the lookup must not write straight into the bool
          // fields.
          gboolean pv = FALSE, cv = FALSE;
          g_variant_lookup(props, "progress", "d", &s.progress);
          g_variant_lookup(props, "progress-visible", "b", &pv);
          g_variant_lookup(props, "count", "x", &s.count);
          g_variant_lookup(props, "count-visible", "b", &cv);
          s.progress_visible = pv;
          s.count_visible = cv;
          g_variant_unref(props);
          std::lock_guard lock(l->mutex);
          l->seen.push_back(s);
          l->cv.notify_all();
        },
        &listener, nullptr);
    // A round trip to the bus, so that the subscription is in place before
    // anything is sent.
    GVariant* id = g_dbus_connection_call_sync(b, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    if (id) g_variant_unref(id);
  });
  auto wait_for = [&](std::size_t n) {
    std::unique_lock lock(listener.mutex);
    return listener.cv.wait_for(lock, 10s, [&] { return listener.seen.size() >= n; });
  };
  Taskbar taskbar;
  taskbar.apply(taskbar_status(0.55, {}, {}, 0));
  taskbar.apply(taskbar_status(0.55, {}, {}, 0));  // unchanged: not sent again
  taskbar.apply(taskbar_status({}, {}, {}, 2));
  // Signals from one sender arrive in order, so a wrongly repeated 0.55 would be the second entry
  // and fail the checks on seen[1], even though the wait ends at two.
  ASSERT_TRUE(wait_for(2));
  // Declared last, so it is released before the peer's destructor joins a thread that may be
  // waiting for this mutex.
  std::lock_guard lock(listener.mutex);
  ASSERT_EQ(listener.seen.size(), 2u);
  EXPECT_EQ(listener.seen[0].app, "application://palvoro.desktop");
  EXPECT_DOUBLE_EQ(listener.seen[0].progress, 0.55);
  EXPECT_TRUE(listener.seen[0].progress_visible);
  EXPECT_FALSE(listener.seen[0].count_visible);
  EXPECT_FALSE(listener.seen[1].progress_visible);
  EXPECT_EQ(listener.seen[1].count, 2);
  EXPECT_TRUE(listener.seen[1].count_visible);
}

}  // namespace
}  // namespace palvoro::app
