// Global shortcuts through the desktop portal: a connection and a GLib main
// context of their own on a named thread, so that the portal's answers and
// the pressed shortcuts never wait for the program's other D-Bus work. Each
// binding opens a fresh session (closing the one before), since desktops
// bind a session's shortcuts once.

#include <atomic>
#include <future>
#include <map>
#include <utility>
#include <mutex>
#include <optional>

#include <gio/gio.h>

#include "base/src/thread.h"
#include "platform/src/host/global_shortcuts.h"

namespace palvoro::platform::global_shortcuts {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

std::string error_text(GError* err) {
  std::string s = err && err->message ? err->message : "unknown error";
  if (err) g_error_free(err);
  return s;
}

// The object path of a request with `token`, as the portal makes it from our
// name on the bus.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

class PortalImpl;

// One request waiting for its Response signal.
struct Waiting {
  PortalImpl* portal = nullptr;
  std::function<void(std::uint32_t code, GVariant* results)> answer;
  guint subscription = 0;
};

struct Job {
  std::vector<Shortcut> shortcuts;
  std::function<void(Result<std::vector<std::string>>)> done;
};

class PortalImpl final : public Portal {
 public:
  explicit PortalImpl(std::function<void(std::string_view)> activated) : activated_(std::move(activated)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
  }

  ~PortalImpl() override {
    invoke([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  Status start() {
    std::promise<Status> ready;
    auto ready_future = ready.get_future();
    auto thread = Thread::spawn("global-shortcuts", [this, &ready] { run(ready); });
    if (!thread) return fail(std::move(thread.error()));
    thread_ = std::move(*thread);
    Status st = ready_future.get();
    if (!st) thread_.join();
    return st;
  }

  void bind(std::vector<Shortcut> shortcuts, std::function<void(Result<std::vector<std::string>>)> done) override {
    auto job = std::make_shared<Job>(Job{std::move(shortcuts), std::move(done)});
    invoke([this, job] {
      if (busy_) {
        // Only the newest wish matters; the one it replaces is told so.
        if (queued_ && queued_->done) queued_->done(fail(Error("a newer set of shortcuts replaced it")));
        queued_ = std::move(*job);
        return;
      }
      begin(std::move(*job));
    });
  }

 private:
  void invoke(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void run(std::promise<Status>& ready) {
    g_main_context_push_thread_default(context_);
    Status st = connect();
    const bool ok = bool(st);
    ready.set_value(std::move(st));
    if (ok) {
      g_main_loop_run(loop_);
      close_session();
      if (activated_subscription_) g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
      bus_ = nullptr;
    }
    // Let what the closing left behind run before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  Status connect() {
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!address) return fail(Error("no session bus: " + error_text(err)));
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(address);
    if (!bus_) return fail(Error("no session bus: " + error_text(err)));
    // The portal starts on demand; its version says whether it has global
    // shortcuts at all.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortal, kPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kInterface, "version"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
    if (!reply) return fail(Error("the desktop has no global shortcuts portal: " + error_text(err)));
    g_variant_unref(reply);
    activated_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortal, kInterface, "Activated", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           gpointer data) {
          auto* self = static_cast<PortalImpl*>(data);
          if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
          const gchar* session = nullptr;
          const gchar* id = nullptr;
          guint64 when = 0;
          GVariant* options = nullptr;
          g_variant_get(params, "(&o&st@a{sv})", &session, &id, &when, &options);
          if (options) g_variant_unref(options);
          if (session && id && self->session_ == session && self->activated_) self->activated_(id);
        },
        this, nullptr);
    return ok();
  }

  std::string next_token() { return "palvoro" + std::to_string(++tokens_); }

  // Calls `method` with `args` (the options vardict last, with our
  // handle_token in it) and hands its Response to `answer`; a call that
  // fails gives code 2 and no results.
  void request(const char* method, GVariant* args, const std::string& token,
               std::function<void(std::uint32_t, GVariant*)> answer) {
    auto* waiting = new Waiting{this, std::move(answer), 0};
    const std::string path = request_path(bus_, token);
    waiting->subscription = g_dbus_connection_signal_subscribe(
        bus_, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           gpointer data) {
          auto* w = static_cast<Waiting*>(data);
          std::uint32_t code = 2;
          GVariant* results = nullptr;
          if (g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) g_variant_get(params, "(u@a{sv})", &code, &results);
          auto answer = std::move(w->answer);
          PortalImpl* self = w->portal;
          self->waiting_ = 0;
          g_dbus_connection_signal_unsubscribe(bus, w->subscription);  // frees `w`
          if (answer) answer(code, results);
          if (results) g_variant_unref(results);
        },
        waiting, [](gpointer data) { delete static_cast<Waiting*>(data); });
    waiting_ = waiting->subscription;
    g_dbus_connection_call(
        bus_, kPortal, kPath, kInterface, method, args, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* self = static_cast<PortalImpl*>(data);
          GError* err = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
          if (reply) {
            g_variant_unref(reply);
            return;
          }
          // No Response will come: the request fails now.
          self->call_failed(error_text(err));
        },
        this);
  }

  void call_failed(const std::string& why) {
    if (waiting_) {
      g_dbus_connection_signal_unsubscribe(bus_, waiting_);
      waiting_ = 0;
    }
    if (auto job = std::exchange(current_, nullptr)) finish(*job, fail(Error("the portal refused the request: " + why)));
  }

  void close_session() {
    if (session_.empty()) return;
    g_dbus_connection_call(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    session_.clear();
  }

  void begin(Job job) {
    busy_ = true;
    close_session();
    auto shared = std::make_shared<Job>(std::move(job));
    current_ = shared;
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), token, [this, shared](std::uint32_t code, GVariant* results) {
      const gchar* handle = nullptr;
      if (code == 0 && results) {
        if (!g_variant_lookup(results, "session_handle", "&s", &handle)) g_variant_lookup(results, "session_handle", "&o", &handle);
      }
      if (code != 0 || !handle) {
        current_ = nullptr;
        finish(*shared, fail(Error("the desktop opened no shortcuts session")));
        return;
      }
      session_ = handle;
      bind_in_session(shared);
    });
  }

  void bind_in_session(const std::shared_ptr<Job>& job) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Shortcut& s : job->shortcuts) {
      GVariantBuilder info;
      g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string(s.description.c_str()));
      if (!s.preferred_trigger.empty())
        g_variant_builder_add(&info, "{sv}", "preferred_trigger", g_variant_new_string(s.preferred_trigger.c_str()));
      g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &info);
    }
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &list, "", &options), token,
            [this, job](std::uint32_t code, GVariant* results) {
              current_ = nullptr;
              if (code == 1) return finish(*job, fail(Error("the shortcuts were declined")));
              if (code != 0) return finish(*job, fail(Error("the desktop could not bind the shortcuts")));
              std::vector<std::string> ids;
              GVariant* bound = results ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
              if (bound) {
                GVariantIter it;
                g_variant_iter_init(&it, bound);
                const gchar* id = nullptr;
                GVariant* info = nullptr;
                while (g_variant_iter_next(&it, "(&s@a{sv})", &id, &info)) {
                  ids.emplace_back(id);
                  g_variant_unref(info);
                }
                g_variant_unref(bound);
              }
              finish(*job, std::move(ids));
            });
  }

  void finish(Job& job, Result<std::vector<std::string>> result) {
    busy_ = false;
    if (job.done) job.done(std::move(result));
    if (queued_) {
      Job next = std::move(*queued_);
      queued_.reset();
      begin(std::move(next));
    }
  }

  std::function<void(std::string_view)> activated_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint activated_subscription_ = 0;
  Thread thread_;
  // The worker's own from here.
  std::string session_;
  std::uint64_t tokens_ = 0;
  bool busy_ = false;
  std::optional<Job> queued_;
  std::shared_ptr<Job> current_;  // the job whose request is out
  guint waiting_ = 0;             // the subscription to that request's Response
};

}  // namespace

Result<std::unique_ptr<Portal>> Portal::open(std::function<void(std::string_view id)> activated) {
  auto portal = std::make_unique<PortalImpl>(std::move(activated));
  if (auto st = portal->start(); !st) return fail(std::move(st.error()));
  return std::unique_ptr<Portal>(std::move(portal));
}

}  // namespace palvoro::platform::global_shortcuts
