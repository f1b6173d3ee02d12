/*
 * Serves the FileManager1 interface from a thread that runs its own GLib main context, and lets
 * the test thread watch what arrives. The constructor starts the thread, spins until the object is
 * registered, and then asks for the bus name. An incoming call is recorded at once and handed to a
 * timer on the same context, which sends the answer later. The records and the answer time are
 * shared between the two threads under one mutex.
 */
#include "platform/testing/fake_file_manager.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace palvoro::platform::testing {

using namespace std::chrono;

// `m` guards `calls` and `answered_at`. `conn` and `node` are written by the thread before it sets
// `ready`, which makes them visible to the constructor.
struct FakeFileManager::State {
  milliseconds delay{0};
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::thread thread;
  std::atomic<bool> ready{false};
  bool owned = false;
  mutable std::mutex m;
  mutable std::condition_variable changed;
  std::vector<Call> calls;
  steady_clock::time_point answered_at{};
};

namespace {

// Carries one unanswered call to its timer; the timer callback deletes it.
struct FakeFileManagerPending {
  FakeFileManager::State* state;
  GDBusMethodInvocation* invocation;
};

}  // namespace

static gboolean fake_file_manager_answer(gpointer data) {
  auto* p = static_cast<FakeFileManagerPending*>(data);
  {
    // The time is noted before the reply goes out, so a caller that has its reply already finds it
    // in last_answer().
    std::lock_guard l(p->state->m);
    p->state->answered_at = steady_clock::now();
  }
  g_dbus_method_invocation_return_value(p->invocation, nullptr);
  delete p;
  return G_SOURCE_REMOVE;
}

static void fake_file_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                    GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<FakeFileManager::State*>(data);
  FakeFileManager::Call call{method, {}};
  GVariant* uris = g_variant_get_child_value(params, 0);
  gsize n = 0;
  const gchar** list = g_variant_get_strv(uris, &n);
  // g_variant_get_strv allocates just the array; the strings belong to `uris`. They are copied
  // before it is released, and g_free frees the array alone.
  for (gsize i = 0; i < n; ++i) call.uris.emplace_back(list[i]);
  g_free(list);
  g_variant_unref(uris);
  {
    std::lock_guard l(s->m);
    s->calls.push_back(std::move(call));
  }
  s->changed.notify_all();
  // A timer instead of a sleep keeps the loop taking calls meanwhile: with a delay of 200 ms,
  // calls at 0 and 10 ms are answered at about 200 and 210 ms.
  GSource* later = g_timeout_source_new(guint(s->delay.count()));
  g_source_set_callback(later, fake_file_manager_answer, new FakeFileManagerPending{s, invocation}, nullptr);
  // Attached to this thread's own context, the one its loop runs. The context holds its own
  // reference, so ours can go.
  g_source_attach(later, s->context);
  g_source_unref(later);
}

FakeFileManager::FakeFileManager(const std::string& bus_address, milliseconds delay)
    : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->delay = delay;
  s->context = g_main_context_new();
  s->loop = g_main_loop_new(s->context, FALSE);
  s->thread = std::thread([s, bus_address] {
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered, so this comes first.
    g_main_context_push_thread_default(s->context);
    s->conn = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml = R"xml(<node><interface name="org.freedesktop.FileManager1">
      <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
      <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    </interface></node>)xml";
    s->node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vt = {fake_file_manager_call, nullptr, nullptr, {}};
    if (s->conn)
      g_dbus_connection_register_object(s->conn, "/org/freedesktop/FileManager1", s->node->interfaces[0], &vt, s,
                                        nullptr, nullptr);
    // Set even when the connection failed, or the constructor would spin forever; it then returns
    // with owned() false.
    s->ready = true;
    g_main_loop_run(s->loop);
    g_main_context_pop_thread_default(s->context);
  });
  while (!s->ready) std::this_thread::yield();
  if (!s->conn) return;
  // 4: do not queue behind another owner.
  GVariant* r = g_dbus_connection_call_sync(s->conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "RequestName",
                                            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (r) {
    guint32 reply = 0;
    g_variant_get(r, "(u)", &reply);
    s->owned = reply == 1;  // the primary owner
    g_variant_unref(r);
  }
}

FakeFileManager::~FakeFileManager() {
  State* s = state_.get();
  g_main_loop_quit(s->loop);
  // The thread uses the connection, the loop and the context, so it has to end before they are
  // released.
  s->thread.join();
  if (s->conn) {
    g_dbus_connection_close_sync(s->conn, nullptr, nullptr);
    g_object_unref(s->conn);
  }
  g_dbus_node_info_unref(s->node);
  g_main_loop_unref(s->loop);
  g_main_context_unref(s->context);
}

bool FakeFileManager::owned() const { return state_->owned; }

std::vector<FakeFileManager::Call> FakeFileManager::calls() const {
  std::lock_guard l(state_->m);
  return state_->calls;
}

bool FakeFileManager::wait_for_calls(std::size_t n) const {
  std::unique_lock l(state_->m);
  // Returns at once when `n` calls are already there, since the condition is tested before
  // waiting.
  return state_->changed.wait_for(l, seconds(10), [&] { return state_->calls.size() >= n; });
}

steady_clock::time_point FakeFileManager::last_answer() const {
  std::lock_guard l(state_->m);
  return state_->answered_at;
}

}  // namespace palvoro::platform::testing
