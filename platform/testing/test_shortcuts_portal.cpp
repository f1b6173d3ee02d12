/*
 * Runs a private D-Bus session bus and, on a thread of its own, a GLib main loop that answers the
 * back-end calls for global shortcuts. start() writes the files, sets the environment, forks the
 * bus and then starts the thread, in that order, since each step uses what an earlier one left.
 * The test's thread and the loop thread meet in State: a mutex guards the counters, the sessions
 * and the kept bindings, and a condition variable wakes the waiting test. Presses are handed to
 * the loop thread, which owns the connection.
 */
#include "platform/testing/test_shortcuts_portal.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

namespace palvoro::platform::testing {

namespace {

constexpr const char* kPortalProgram = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kBackEndName = "org.freedesktop.impl.portal.PalvoroTest";
constexpr const char* kDesktop = "palvoro-test";

// GIO checks incoming arguments and outgoing replies against these signatures, so call() may read
// its parameters by position without checking their types. A signature changed here has to change
// in call() too.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

constexpr const char* kSessionIntrospection = R"xml(<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// A dbus-daemon whose only service folder is `services`, so that no portal
// installed on this machine is started on it; the address, or "".
std::string start_bus(const std::filesystem::path& services, pid_t& pid) {
  // The configuration lies in the service folder itself; the daemon takes only names ending in
  // .service for services, so it is not mistaken for one.
  const std::string config = (services / "bus.conf").string();
  {
    std::ofstream f(config);
    // With unix:tmpdir the daemon picks a fresh socket name by itself, so the address is known
    // only once the daemon prints it. The policy lets any client own any name, which the back end
    // and the front end both need.
    f << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n  <type>session</type>\n  <listen>unix:tmpdir=/tmp</listen>\n  <auth>EXTERNAL</auth>\n"
         "  <servicedir>"
      << services.string()
      << "</servicedir>\n"
         "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    // A failed write returns before the fork, so pid keeps its -1 and there is no process to end
    // later.
    if (!f.flush()) return {};
  }
  // Built before the fork: the child of a program with several threads may only make
  // async-signal-safe calls until exec, and allocating a string is not one.
  const std::string config_arg = "--config-file=" + config;
  int out[2];
  if (::pipe(out) != 0) return {};
  pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // Reading stops at the newline because the daemon keeps its end open while it runs. If exec
  // fails, the child exits, the read sees the end of the pipe and the address stays empty. That
  // works only because the parent has closed its own write end first.
  std::string address;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') address += ch;
  ::close(out[0]);
  return address;
}

}  // namespace

// The fields from the mutex down are read and written under it while the thread runs. conn is used
// on the loop thread alone, and frozen_pid is never touched there.
struct TestShortcutsPortal::State {
  // Without a value the variable was not set at all, which restore() keeps apart from a variable
  // set to an empty string.
  std::optional<std::string> old_desktop;
  std::optional<std::string> old_portal_dir;
  std::optional<std::string> old_address;
  // An empty old_address could mean that the variable was unset before or that start() never got
  // as far as changing it; this tells the two apart.
  bool address_set = false;
  pid_t bus_pid = -1;
  pid_t frozen_pid = -1;  // the front end, while stopped
  std::string address;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* node = nullptr;
  GDBusNodeInfo* session_node = nullptr;
  std::thread thread;

  std::mutex m;
  std::condition_variable cv;
  // Counts calls of BindShortcuts, not shortcuts: one call with three shortcuts adds 1.
  int bindings = 0;
  std::vector<Bound> last;
  std::string session;  // the last one opened
  // What each program has bound, kept from one session to the next as a
  // desktop keeps it; the trigger is the keys the desktop shows.
  std::map<std::string, std::vector<Bound>> kept;
  // Binding and listing calls carry only the session handle, so CreateSession notes here which
  // program it belongs to; that program's name is the key into `kept`.
  std::map<std::string, std::string> app_of_session;
  int listings = 0;
  bool list_nothing = false;
  bool owned = false;
  // Lets start() give up at once when the thread cannot connect, instead of waiting out its 10
  // seconds.
  bool failed = false;

  ~State() {
    if (loop) {
      // The quit is queued on the loop's own context rather than called from here: a quit that
      // came before g_main_loop_run() would be lost, while a queued one is run once the loop
      // turns.
      g_main_context_invoke(
          context, [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
          loop);
    }
    // run() uses the loop and the context until it returns, so the join has to come before they
    // are released.
    if (thread.joinable()) thread.join();
    if (loop) g_main_loop_unref(loop);
    if (context) g_main_context_unref(context);
    if (node) g_dbus_node_info_unref(node);
    if (session_node) g_dbus_node_info_unref(session_node);
    restore("XDG_CURRENT_DESKTOP", old_desktop);
    restore("XDG_DESKTOP_PORTAL_DIR", old_portal_dir);
    if (address_set) restore("DBUS_SESSION_BUS_ADDRESS", old_address);
    // A stopped process cannot notice that its bus has gone, so it is set going again before the
    // bus ends.
    if (frozen_pid > 0) ::kill(frozen_pid, SIGCONT);
    // The check matters: kill() with -1 would signal every process this user may signal. The wait
    // reaps the daemon so that no zombie is left.
    if (bus_pid > 0) {
      ::kill(bus_pid, SIGTERM);
      ::waitpid(bus_pid, nullptr, 0);
    }
  }

  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  // Puts a Session object at the path the front end chose. Runs on the loop thread, where GIO then
  // delivers the calls to that object.
  void register_session(const char* path) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection* c, const gchar*, const gchar* object, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* inv, gpointer data) {
          auto* self = static_cast<State*>(data);
          (void)self;
          // A null value sends an empty reply, as Close has no out arguments. The reply goes out
          // before the Closed signal.
          g_dbus_method_invocation_return_value(inv, nullptr);
          g_dbus_connection_emit_signal(c, nullptr, object, "org.freedesktop.impl.portal.Session", "Closed", nullptr,
                                        nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) -> GVariant* {
          // The interface has a single property, so the getter need not look at the name it is
          // asked for.
          return g_variant_new_uint32(1);
        },
        nullptr,
        {}};
    g_dbus_connection_register_object(conn, path, session_node->interfaces[0], &vtable, this, nullptr, nullptr);
  }

  // Runs on the loop thread for each method call. Every branch ends by answering `inv` exactly
  // once, which also gives up the invocation, so it must not be touched afterwards. The leading 0
  // in the replies is the portal's code for success.
  void call(const gchar* method, GVariant* params, GDBusMethodInvocation* inv) {
    const std::string name = method;
    if (name == "CreateSession") {
      const gchar* handle = nullptr;
      const gchar* session_handle = nullptr;
      // The "&" formats lend pointers into `params` instead of copying; they hold only during this
      // call, so whatever is kept goes into a std::string.
      g_variant_get_child(params, 0, "&o", &handle);
      g_variant_get_child(params, 1, "&o", &session_handle);
      // Registered before the reply, so the session object already exists when the front end
      // learns that its session was made.
      register_session(session_handle);
      const gchar* app_id = nullptr;
      g_variant_get_child(params, 2, "&s", &app_id);
      {
        std::lock_guard lock(m);
        app_of_session[session_handle] = app_id ? app_id : "";
        session = session_handle;
      }
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      // g_variant_new() ends and uses up the builder it is given by address, so the builder needs
      // no clearing here.
      g_dbus_method_invocation_return_value(inv, g_variant_new("(ua{sv})", 0u, &results));
      return;
    }
    if (name == "BindShortcuts") {
      const gchar* session_handle = nullptr;
      GVariant* list = nullptr;
      g_variant_get_child(params, 1, "&o", &session_handle);
      // Unlike the borrowed handle, this is a reference of our own and has to be released after
      // the loop.
      list = g_variant_get_child_value(params, 2);
      std::vector<Bound> bound;
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(sa{sv})"));
      GVariantIter it;
      g_variant_iter_init(&it, list);
      const gchar* id = nullptr;
      GVariant* info = nullptr;
      // `id` is borrowed from the list, but "@a{sv}" hands out a new reference to `info` in each
      // round. g_variant_iter_next() does not release it, so the loop body must.
      while (g_variant_iter_next(&it, "(&s@a{sv})", &id, &info)) {
        Bound b;
        b.id = id;
        const gchar* text = nullptr;
        // A lookup that finds no such key, or one of another type, leaves the field empty; the
        // reply then carries an empty text for it.
        if (g_variant_lookup(info, "description", "&s", &text)) b.description = text;
        if (g_variant_lookup(info, "preferred_trigger", "&s", &text)) b.preferred_trigger = text;
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(b.description.c_str()));
        // The keys asked for are granted as they are: a preferred trigger "CTRL+p" comes back as
        // the trigger description "CTRL+p".
        g_variant_builder_add(&described, "{sv}", "trigger_description",
                              g_variant_new_string(b.preferred_trigger.c_str()));
        // This uses up `described`, which is why a new builder is set up for every shortcut.
        g_variant_builder_add(&out, "(sa{sv})", id, &described);
        bound.push_back(std::move(b));
        g_variant_unref(info);
      }
      g_variant_unref(list);
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&out));
      {
        std::lock_guard lock(m);
        ++bindings;
        // The copy has to come before the move on the next line, which empties `bound`. The
        // program's whole list is replaced, so a shortcut left out of a later binding is no longer
        // kept.
        kept[app_of_session[session_handle]] = bound;
        last = std::move(bound);
        session = session_handle;
      }
      cv.notify_all();
      g_dbus_method_invocation_return_value(inv, g_variant_new("(ua{sv})", 0u, &results));
      return;
    }
    if (name == "ListShortcuts") {
      const gchar* session_handle = nullptr;
      g_variant_get_child(params, 1, "&o", &session_handle);
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
      {
        std::lock_guard lock(m);
        ++listings;
        // Both arms give a vector by value, so the loop walks a copy. The program is looked up
        // through the session: a second session with the same app id lists what the first one
        // bound, and a program that bound nothing gets an empty list. `list_nothing` hides the
        // entries without dropping them.
        for (const Bound& b : list_nothing ? std::vector<Bound>() : kept[app_of_session[session_handle]]) {
          GVariantBuilder described;
          g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(b.description.c_str()));
          // person_sets_keys() overwrites this same field, so changed keys show up in the next
          // listing.
          g_variant_builder_add(&described, "{sv}", "trigger_description",
                                g_variant_new_string(b.preferred_trigger.c_str()));
          g_variant_builder_add(&list, "(sa{sv})", b.id.c_str(), &described);
        }
      }
      cv.notify_all();
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
      g_dbus_method_invocation_return_value(inv, g_variant_new("(ua{sv})", 0u, &results));
      return;
    }
    // GIO itself turns down methods the XML does not name, so this is reached only if a method is
    // added there without a branch here. Answering keeps the caller from waiting until its
    // timeout.
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
  }

  // Body of the loop thread. It sets either `owned` or `failed` and notifies on both paths, as
  // start() waits for one of them.
  void run() {
    // GIO delivers calls to the context that is the thread's default when an object is registered.
    // Without this they would go to the global context, which this thread does not run.
    g_main_context_push_thread_default(context);
    GError* err = nullptr;
    // Connects by address instead of through g_bus_get_sync(), whose connection is shared by the
    // whole process and may already belong to another bus.
    conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (!conn) {
      if (err) g_error_free(err);
      {
        std::lock_guard lock(m);
        failed = true;
      }
      cv.notify_all();
      g_main_context_pop_thread_default(context);
      return;
    }
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* inv, gpointer data) { static_cast<State*>(data)->call(method, params, inv); },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) -> GVariant* {
          return g_variant_new_uint32(1);
        },
        nullptr,
        {}};
    // The object is registered before the name is asked for, so a caller that finds the name also
    // finds the object. Calls that arrive before the loop runs wait in the context.
    g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kBackEndName, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    {
      // A null reply stands for an error or for 5 seconds without an answer; both count as
      // failure.
      std::lock_guard lock(m);
      owned = reply != nullptr;
      failed = reply == nullptr;
    }
    if (reply) g_variant_unref(reply);
    cv.notify_all();
    g_main_loop_run(loop);
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    conn = nullptr;
    // Closing the connection can leave callbacks queued on this context. They are run here, on the
    // thread that owns it; FALSE means not to block, so the loop ends when nothing is ready.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }
};

// The constructor and the destructor are defined here because unique_ptr needs the complete State
// to delete it.
TestShortcutsPortal::TestShortcutsPortal() : state_(std::make_unique<State>()) {}
TestShortcutsPortal::~TestShortcutsPortal() = default;

std::optional<std::string> TestShortcutsPortal::start(const std::filesystem::path& folder, bool with_portal) {
  // Checked before any file is written or any process started.
  if (with_portal && ::access(kPortalProgram, X_OK) != 0)
    return std::string("the desktop portal front end is not installed");
  State& s = *state_;
  const auto services = folder / "services";
  const auto portals = folder / "portals";
  std::filesystem::create_directories(services);
  std::filesystem::create_directories(portals);
  // Without this file the bus knows no program for the portal's name, so calls to it fail instead
  // of starting one.
  if (with_portal) {
    std::ofstream f(services / "org.freedesktop.portal.Desktop.service");
    f << "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=" << kPortalProgram << "\n";
  }
  {
    // The front end picks a back end whose UseIn names the current desktop, so this has to agree
    // with XDG_CURRENT_DESKTOP below, and DBusName with the name run() asks for.
    std::ofstream f(portals / "palvoro-test.portal");
    f << "[portal]\nDBusName=" << kBackEndName << "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts\nUseIn="
      << kDesktop << "\n";
  }
  // The front end, started by the bus, takes these from the bus's own
  // environment.
  if (const char* v = std::getenv("XDG_CURRENT_DESKTOP")) s.old_desktop = v;
  if (const char* v = std::getenv("XDG_DESKTOP_PORTAL_DIR")) s.old_portal_dir = v;
  ::setenv("XDG_CURRENT_DESKTOP", kDesktop, 1);
  ::setenv("XDG_DESKTOP_PORTAL_DIR", portals.c_str(), 1);
  s.address = start_bus(services, s.bus_pid);
  if (s.address.empty()) return std::string("dbus-daemon could not start a private bus");
  if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) s.old_address = v;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", s.address.c_str(), 1);
  s.address_set = true;
  s.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  s.session_node = g_dbus_node_info_new_for_xml(kSessionIntrospection, nullptr);
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);
  // run() reads the address, the context, the loop and the nodes without the lock, so all of them
  // must be set before the thread starts.
  s.thread = std::thread([&s] { s.run(); });
  std::unique_lock lock(s.m);
  // The condition also covers a thread that finished before the wait began. On a timeout `owned`
  // is still false, which gives the message below.
  s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return s.owned || s.failed; });
  if (!s.owned) return std::string("the test portal back end could not take its name on the bus");
  return std::nullopt;
}

// `count` is a total since the start, not since the last call: after one binding, waiting for 2
// waits for the next. If more have come by then, the newest is returned.
std::optional<std::vector<TestShortcutsPortal::Bound>> TestShortcutsPortal::wait_for_binding(int count) {
  State& s = *state_;
  std::unique_lock lock(s.m);
  if (!s.cv.wait_for(lock, std::chrono::seconds(20), [&] { return s.bindings >= count; })) return std::nullopt;
  return s.last;
}

int TestShortcutsPortal::bindings() {
  std::lock_guard lock(state_->m);
  return state_->bindings;
}

// Applies from the next listing on, and nothing here turns it off again.
void TestShortcutsPortal::list_nothing() {
  std::lock_guard lock(state_->m);
  state_->list_nothing = true;
}

// Asks the bus which process owns the portal's name, then stops that process. The question does
// not start the portal, so the front end must already be running or this returns false. It uses a
// connection of its own, since `conn` belongs to the loop thread.
bool TestShortcutsPortal::freeze_front_end() {
  State& s = *state_;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      s.address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  // Process 0 would mean the test's own process group, so it is ruled out before the signal. The
  // pid is noted only once the stop has worked.
  if (pid == 0 || ::kill(pid_t(pid), SIGSTOP) != 0) return false;
  s.frozen_pid = pid_t(pid);
  return true;
}

void TestShortcutsPortal::thaw_front_end() {
  State& s = *state_;
  if (s.frozen_pid > 0) ::kill(s.frozen_pid, SIGCONT);
  // Forgetting the pid keeps a second call, or the destructor, from signalling a process number
  // that may have gone to another program.
  s.frozen_pid = -1;
}

// Changes every kept shortcut with this id, whichever program bound it. No signal is sent, so a
// program sees the new keys when it lists again; `last` keeps what was asked for.
void TestShortcutsPortal::person_sets_keys(const std::string& id, const std::string& keys) {
  std::lock_guard lock(state_->m);
  for (auto& [app, list] : state_->kept)
    for (Bound& b : list)
      if (b.id == id) b.preferred_trigger = keys;
}

void TestShortcutsPortal::activate(const std::string& id) {
  State& s = *state_;
  std::string session;
  {
    std::lock_guard lock(s.m);
    // Copied now, so a session opened before the callback runs does not take over this press.
    session = s.session;
  }
  struct Press {
    State* state;
    std::string session, id;
  };
  // The signal is sent from the loop thread, so this can return before it goes out. Press lives on
  // the heap and is deleted by the notify function, which GLib calls even if the callback never
  // runs.
  g_main_context_invoke_full(
      s.context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Press*>(data);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // The null destination broadcasts the signal. The timestamp is in milliseconds: 5000000
        // microseconds become 5000.
        g_dbus_connection_emit_signal(p->state->conn, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.impl.portal.GlobalShortcuts", "Activated",
                                      g_variant_new("(osta{sv})", p->session.c_str(), p->id.c_str(),
                                                    guint64(g_get_monotonic_time() / 1000), &options),
                                      nullptr);
        // Emitting only queues the message; the flush waits until it has been written out.
        g_dbus_connection_flush_sync(p->state->conn, nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      new Press{&s, session, id}, [](gpointer data) { delete static_cast<Press*>(data); });
}

}  // namespace palvoro::platform::testing
