// The portal's request pattern over GDBus. See portal_session.h.

#include "platform/src/linux/portal_session.h"
#include "base/src/log_print.h"

#include <gio/gio.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <fmt/format.h>

namespace palvoro::platform::portal {

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type && std::string_view(type) == "wayland") return true;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

Variant::Variant(GVariant* v) : v_(v ? g_variant_ref_sink(v) : nullptr) {}
Variant::~Variant() {
  if (v_) g_variant_unref(v_);
}
Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    if (v_) g_variant_unref(v_);
    v_ = o.v_;
    o.v_ = nullptr;
  }
  return *this;
}

namespace {

Error from_gerror(GError* err, std::string_view what) {
  std::string text = err ? err->message : "unknown error";
  ErrorKind kind = ErrorKind::Other;
  if (err && g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)) kind = ErrorKind::NotFound;
  if (err && g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) kind = ErrorKind::PermissionDenied;
  if (err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) kind = ErrorKind::TimedOut;
  if (err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED)) kind = ErrorKind::Interrupted;
  if (err) g_error_free(err);
  return Error(std::move(text), kind).context(std::string(what));
}

// For calls that only the program's end gives up.
constexpr auto never_stopped = [] { return false; };

// Pushes the bus's context as this thread's default while alive, so that
// signal subscriptions made meanwhile are dispatched there.
struct ContextScope {
  explicit ContextScope(GMainContext* c) : context(c) { g_main_context_push_thread_default(context); }
  ~ContextScope() { g_main_context_pop_thread_default(context); }
  GMainContext* context;
};

}  // namespace

PortalBus::PortalBus(GDBusConnection* connection, GMainContext* context)
    : connection_(connection), context_(context) {
  const char* unique = g_dbus_connection_get_unique_name(connection_);
  // ":1.42" appears in request paths as "1_42".
  std::string s = unique ? unique : "";
  if (!s.empty() && s[0] == ':') s.erase(0, 1);
  for (char& c : s) {
    if (c == '.') c = '_';
  }
  sender_ = s;
}

PortalBus::~PortalBus() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  if (context_) {
    // Whatever the connection still queued for this context goes with it.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }
}

Result<std::unique_ptr<PortalBus>> PortalBus::open() {
  GError* err = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!address) return fail(from_gerror(err, "finding the session bus"));
  GMainContext* context = g_main_context_new();
  GDBusConnection* connection = nullptr;
  {
    ContextScope scope(context);
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
  }
  g_free(address);
  if (!connection) {
    g_main_context_unref(context);
    return fail(from_gerror(err, "connecting to the session bus"));
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  std::unique_ptr<PortalBus> bus(new PortalBus(connection, context));
  // The portal runs, or the bus starts it; asking first tells plainly when
  // there is none.
  GVariant* owned = call_until(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", std::string(kPortalService).c_str()), G_VARIANT_TYPE("(b)"), 10000,
                               never_stopped, &err);
  if (!owned) return fail(from_gerror(err, "asking the session bus for the desktop portal"));
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (!has_owner) {
    GVariant* started = call_until(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "StartServiceByName",
                                   g_variant_new("(su)", std::string(kPortalService).c_str(), 0u),
                                   G_VARIANT_TYPE("(u)"), 25000, never_stopped, &err);
    if (!started) {
      // What the bus said is for the log; the person is told what to install.
      palvoro::log::print("portal: the desktop portal did not start: %s\n", err ? err->message : "unknown error");
      g_clear_error(&err);
      return fail(Error(missing_portal_words(), ErrorKind::Unsupported));
    }
    g_variant_unref(started);
  }
  return bus;
}

std::string missing_portal_words() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string d = desktop ? desktop : "";
  std::string backend = "your desktop\u2019s back end (xdg-desktop-portal-gnome on GNOME, xdg-desktop-portal-kde on KDE)";
  if (d.find("GNOME") != std::string::npos) backend = "xdg-desktop-portal-gnome";
  else if (d.find("KDE") != std::string::npos) backend = "xdg-desktop-portal-kde";
  return "Recording on Wayland needs the desktop portal: install xdg-desktop-portal and " + backend +
         ", then sign in again.";
}

std::string PortalBus::new_token() { return fmt::format("palvoro{}_{}", getpid(), ++next_token_); }

Result<Variant> PortalBus::call(std::string_view interface, std::string_view method, GVariant* args,
                                std::chrono::milliseconds timeout) {
  GError* err = nullptr;
  GVariant* reply = call_until(connection_, std::string(kPortalService).c_str(),
                               std::string(kPortalPath).c_str(), std::string(interface).c_str(),
                               std::string(method).c_str(), args, nullptr, static_cast<int>(timeout.count()),
                               never_stopped, &err);
  if (!reply) return fail(from_gerror(err, fmt::format("calling {}.{}", interface, method)));
  return Variant(reply);
}

Variant PortalBus::property(std::string_view interface, std::string_view name) {
  GError* err = nullptr;
  GVariant* reply = call_until(connection_, std::string(kPortalService).c_str(),
                               std::string(kPortalPath).c_str(), "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", std::string(interface).c_str(), std::string(name).c_str()),
                               G_VARIANT_TYPE("(v)"), 10000, never_stopped, &err);
  if (!reply) {
    g_clear_error(&err);
    return Variant();
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return Variant(value);
}

namespace {

std::atomic<std::uint64_t> g_given_up{0};
// The program is ending: no request waits any more.
std::atomic<bool> g_ending{false};
// How long a session is asked for again while the portal refuses it.
constexpr std::chrono::seconds kBackEndRestart{8};
// Set on a thread while it puts the questions of one stream: a give-up from
// then on withdraws the next question too, not only the one now waiting.
thread_local std::optional<std::uint64_t> t_asking_since;

struct Waiting {
  std::optional<Response> response;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer user_data) {
  auto* waiting = static_cast<Waiting*>(user_data);
  if (waiting->response) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  Response r;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &r.code, &results);
  r.results = Variant(results);
  waiting->response = std::move(r);
}

}  // namespace

Result<Response> PortalBus::request(std::string_view interface, std::string_view method, GVariant* leading,
                                    GVariantBuilder* options, std::chrono::milliseconds timeout,
                                    const std::atomic<bool>* cancel) {
  const std::uint64_t given_up = t_asking_since ? *t_asking_since : g_given_up.load();
  if (g_ending.load()) return fail(fmt::format("{}.{} was cancelled: the program is ending", interface, method),
                                   ErrorKind::Interrupted);
  const std::string token = new_token();
  const std::string handle = fmt::format("{}/request/{}/{}", kPortalPath, sender_, token);
  g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

  // The call's arguments: the leading ones, then the options.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
  if (leading) {
    Variant lead(leading);
    const gsize n = g_variant_n_children(lead.get());
    for (gsize i = 0; i < n; ++i) {
      GVariant* child = g_variant_get_child_value(lead.get(), i);
      g_variant_builder_add_value(&args, child);
      g_variant_unref(child);
    }
  }
  g_variant_builder_add_value(&args, g_variant_builder_end(options));

  Waiting waiting;
  ContextScope scope(context_);
  // Subscribed by path before the call, so that a quick answer is not
  // missed; the path holds our own unique name, so no one else answers there.
  const guint subscription =
      g_dbus_connection_signal_subscribe(connection_, nullptr, "org.freedesktop.portal.Request", "Response",
                                         handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting,
                                         nullptr);
  auto finish = [&]() { g_dbus_connection_signal_unsubscribe(connection_, subscription); };
  GError* err = nullptr;
  auto given_up_now = [&] { return (cancel && cancel->load()) || g_given_up.load() != given_up; };
  GVariant* reply = call_until(connection_, std::string(kPortalService).c_str(),
                               std::string(kPortalPath).c_str(), std::string(interface).c_str(),
                               std::string(method).c_str(), g_variant_builder_end(&args), G_VARIANT_TYPE("(o)"), 30000,
                               given_up_now, &err);
  if (!reply) {
    finish();
    return fail(from_gerror(err, fmt::format("calling {}.{}", interface, method)));
  }
  // A portal older than the handle_token option answers on a path of its
  // own choosing; the answer is then looked for there.
  const gchar* returned = nullptr;
  g_variant_get(reply, "(&o)", &returned);
  const bool other_path = returned && handle != returned;
  guint other_subscription = 0;
  if (other_path) {
    other_subscription = g_dbus_connection_signal_subscribe(
        connection_, nullptr, "org.freedesktop.portal.Request", "Response", returned, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);
  }
  const std::string request_path = returned ? returned : handle;
  g_variant_unref(reply);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool cancelled = false;
  while (!waiting.response) {
    if (given_up_now() || g_ending.load()) {
      cancelled = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Bounded waits, so that the cancel flag and the deadline are seen.
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, context_);
    g_main_context_iteration(context_, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  if (other_subscription) g_dbus_connection_signal_unsubscribe(connection_, other_subscription);
  finish();
  if (!waiting.response) {
    // The request is withdrawn, so that a dialog the person has not
    // answered goes away.
    GVariant* closed = call_until(connection_, std::string(kPortalService).c_str(), request_path.c_str(),
                                  "org.freedesktop.portal.Request", "Close", nullptr, nullptr, 5000, never_stopped,
                                  nullptr);
    if (closed) g_variant_unref(closed);
    if (cancelled) return fail(fmt::format("{}.{} was cancelled", interface, method), ErrorKind::Interrupted);
    return fail(fmt::format("the desktop portal did not answer {}.{} in time", interface, method),
                ErrorKind::TimedOut);
  }
  return std::move(*waiting.response);
}

void give_up_waiting_requests() { g_given_up.fetch_add(1); }

void end_requests() {
  g_ending.store(true);
  g_given_up.fetch_add(1);
}

bool requests_ended() { return g_ending.load(); }

GVariant* call_until(GDBusConnection* connection, const char* bus_name, const char* object_path,
                     const char* interface, const char* method, GVariant* args, const GVariantType* reply_type,
                     int timeout_ms, FunctionRef<bool()> stopped, GError** error) {
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
    GError* error = nullptr;
  } answer;
  // A context of the call's own, as a blocking call has: the connection's
  // signals keep waiting on theirs, and no other thread iterates this one.
  GMainContext* context = g_main_context_new();
  ContextScope scope(context);
  GCancellable* cancellable = g_cancellable_new();
  g_dbus_connection_call(
      connection, bus_name, object_path, interface, method, args, reply_type, G_DBUS_CALL_FLAGS_NONE, timeout_ms,
      cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* a = static_cast<Answer*>(data);
        a->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &a->error);
        a->done = true;
      },
      &answer);
  // The callback always comes, a cancelled call's too, so the loop runs
  // until it has: nothing is left to touch `answer` afterwards.
  bool cancelled = false;
  while (!answer.done) {
    if (!cancelled && (stopped() || g_ending.load())) {
      cancelled = true;
      g_cancellable_cancel(cancellable);
    }
    // Bounded waits, so that a stop is seen while the call is out.
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  g_object_unref(cancellable);
  g_main_context_unref(context);
  // A call given up was still sent (a Close must reach the portal).
  if (cancelled) g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  if (answer.error) {
    if (error) *error = answer.error;
    else g_error_free(answer.error);
  }
  return answer.reply;
}

AskingScope::AskingScope() : outer_(t_asking_since.has_value()) {
  if (!outer_) t_asking_since = g_given_up.load();
}

AskingScope::~AskingScope() {
  if (!outer_) t_asking_since.reset();
}

PortalSession& PortalSession::operator=(PortalSession&& o) noexcept {
  if (this != &o) {
    close();
    bus_ = o.bus_;
    path_ = std::move(o.path_);
    o.bus_ = nullptr;
  }
  return *this;
}

void PortalSession::close() {
  if (!bus_) return;
  GVariant* closed = call_until(bus_->connection(), std::string(kPortalService).c_str(),
                                path_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr, 5000,
                                never_stopped, nullptr);
  if (closed) g_variant_unref(closed);
  bus_ = nullptr;
}

Error response_error(const Response& r, std::string_view what) {
  if (r.code == 1) return Error(fmt::format("{} was cancelled on the desktop's dialog", what), ErrorKind::Interrupted);
  return Error(fmt::format("the desktop portal refused {} (answer {})", what, r.code), ErrorKind::PermissionDenied);
}

Result<PortalSession> create_session(PortalBus& bus, std::string_view interface, GVariantBuilder* extra,
                                     const std::atomic<bool>* cancel) {
  // The caller's options, kept to be given again with each try.
  const Variant given(extra ? g_variant_builder_end(extra) : nullptr);
  Response r;
  const auto first_try = std::chrono::steady_clock::now();
  for (int attempt = 0;; ++attempt) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    if (given) {
      GVariantIter it;
      g_variant_iter_init(&it, given.get());
      while (GVariant* entry = g_variant_iter_next_value(&it)) {
        g_variant_builder_add_value(&options, entry);
        g_variant_unref(entry);
      }
    }
    const std::string session_token = bus.new_token();
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
    PV_TRY_ASSIGN(r, bus.request(interface, "CreateSession", nullptr, &options, std::chrono::seconds(30), cancel));
    // A desktop's back end that ended (GNOME's ends when a dialog it shows
    // is withdrawn) is started again by the bus, and the portal refuses
    // the sessions asked for meanwhile. No dialog shows for a session, so
    // asking again for a few seconds is unseen; the take starts on the
    // back end that came back.
    if (r.code != 2 || (cancel && cancel->load()) || g_ending.load() ||
        std::chrono::steady_clock::now() - first_try > kBackEndRestart)
      break;
    palvoro::log::print("portal: the desktop portal refused a session (answer 2, try %d); asking again\n",
                 attempt + 1);
    for (int i = 0; i < 5 && !(cancel && cancel->load()) && !g_ending.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (r.code != 0) return fail(response_error(r, "creating a session"));
  const gchar* path = nullptr;
  if (!g_variant_lookup(r.results.get(), "session_handle", "&s", &path) &&
      !g_variant_lookup(r.results.get(), "session_handle", "&o", &path)) {
    return fail("the desktop portal gave no session", ErrorKind::InvalidData);
  }
  return PortalSession(&bus, path);
}

}  // namespace palvoro::platform::portal
