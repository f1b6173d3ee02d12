// The D-Bus context and the logind watch. See platform/src/host/bus.h.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <utility>

#include "base/src/file.h"
#include "base/src/log.h"
#include "platform/src/host/bus.h"

namespace palvoro::platform::bus {

namespace {

struct State {
  GMainContext* context = g_main_context_new();
  std::vector<GPollFD> gfds;
  gint max_priority = 0;
  // Used on the iterating thread only.
  GDBusConnection* system = nullptr;
  guint sleep_subscription = 0;
  std::function<void(bool)> on_prepare;
  File inhibitor;  // logind's delay lock, held while open
  bool want_delay = false;
  bool logged_no_bus = false;
};

State& state() {
  static State* s = new State();  // the context outlives every thread that uses it
  return *s;
}

GDBusConnection* system_bus() {
  State& s = state();
  if (s.system) return s.system;
  GError* err = nullptr;
  s.system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
  // A system bus that restarts leaves us without logind's signals, not
  // without the program.
  if (s.system) g_dbus_connection_set_exit_on_close(s.system, FALSE);
  if (!s.system) {
    if (!s.logged_no_bus) log::line("host", std::string("no system bus: ") + (err ? err->message : "unknown"));
    s.logged_no_bus = true;
    g_clear_error(&err);
  }
  return s.system;
}

void take_inhibitor() {
  State& s = state();
  if (s.inhibitor || !system_bus()) return;
  GUnixFDList* out_fds = nullptr;
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
      s.system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "sleep", "Palvoro", "Pausing the recording before sleep", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &out_fds, nullptr, &err);
  if (!r) {
    log::line("host", std::string("holding sleep failed: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
    return;
  }
  gint32 index = -1;
  g_variant_get(r, "(h)", &index);
  g_variant_unref(r);
  if (out_fds) {
    s.inhibitor = File(g_unix_fd_list_get(out_fds, index, nullptr));
    g_object_unref(out_fds);
  }
}

void drop_inhibitor() {
  State& s = state();
  s.inhibitor = File();
}

void on_sleep_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                     gpointer) {
  gboolean going = FALSE;
  g_variant_get(params, "(b)", &going);
  State& s = state();
  if (s.on_prepare) s.on_prepare(going != FALSE);
  // After waking the delay is taken again while it is still wanted.
  if (!going && s.want_delay) take_inhibitor();
}

gboolean run_invoked(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool hold_session_bus() {
  static std::mutex mutex;
  static GDBusConnection* held = nullptr;  // kept for the process, so GLib hands out this one
  static bool tried = false;
  std::lock_guard lock(mutex);
  if (held) return true;
  if (tried) return false;
  tried = true;
  GError* err = nullptr;
  held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!held) {
    log::line("host", std::string("no session bus: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
    return false;
  }
  g_dbus_connection_set_exit_on_close(held, FALSE);
  return true;
}

void begin() { g_main_context_push_thread_default(state().context); }

void end() { g_main_context_pop_thread_default(state().context); }

void before_poll(std::vector<pollfd>& fds, int& timeout_ms) {
  State& s = state();
  g_main_context_prepare(s.context, &s.max_priority);
  gint timeout = -1;
  s.gfds.resize(8);
  for (;;) {
    const gint n = g_main_context_query(s.context, s.max_priority, &timeout, s.gfds.data(), gint(s.gfds.size()));
    if (std::size_t(n) <= s.gfds.size()) {
      s.gfds.resize(std::size_t(n));
      break;
    }
    s.gfds.resize(std::size_t(n));
  }
  for (const GPollFD& g : s.gfds) fds.push_back(pollfd{g.fd, short(g.events), 0});
  if (timeout >= 0 && (timeout_ms < 0 || timeout < timeout_ms)) timeout_ms = timeout;
}

void after_poll(std::vector<pollfd>& fds, std::size_t first) {
  State& s = state();
  for (std::size_t i = 0; i < s.gfds.size() && first + i < fds.size(); ++i)
    s.gfds[i].revents = gushort(fds[first + i].revents);
  if (g_main_context_check(s.context, s.max_priority, s.gfds.data(), gint(s.gfds.size())))
    g_main_context_dispatch(s.context);
}

void invoke(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, run_invoked, new std::function<void()>(std::move(work)), nullptr);
  g_source_attach(source, state().context);
  g_source_unref(source);
}

void watch_sleep(std::function<void(bool going)> on_prepare) {
  invoke([on_prepare = std::move(on_prepare)]() mutable {
    State& s = state();
    s.on_prepare = std::move(on_prepare);
    if (s.sleep_subscription != 0 || !system_bus()) return;
    s.sleep_subscription = g_dbus_connection_signal_subscribe(
        s.system, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_sleep_signal, nullptr, nullptr);
  });
}

void set_sleep_delay(bool on) {
  invoke([on] {
    State& s = state();
    if (s.want_delay == on) return;
    s.want_delay = on;
    if (on)
      take_inhibitor();
    else
      drop_inhibitor();
  });
}

}  // namespace palvoro::platform::bus
